#pragma once
// The upgrade list "update.cfg" and the walk that brings a database to the newest
// version it lists.

#include <QList>
#include <QString>
#include <functional>

namespace shelvix {

// One meaningful line of the list.
struct TUpgradeLine {
  enum class TKind { Version, Patch, Sound };
  TKind Kind;
  QString Value;
  bool operator==(const TUpgradeLine&) const = default;
};

// Lines "NAME=VALUE"; names compared in upper case after trimming, values trimmed.
// "#VER", "#PATCH" and "#ASOUND" are kept, every other line is dropped.
QList<TUpgradeLine> ParseUpgradeList(const QString& text);

// What the walk needs from the data module.
struct TUpgradeActions {
  std::function<void(const QString& scriptFile)> RunScript;  // throws TDatabaseError
  std::function<void()> RecalcSoundex;                       // throws on failure
  std::function<void(const QString& text, int level)> Log;   // run log, level as WriteLogStr
  std::function<void(const QString& text)> Show;             // message box
};

// The oldest version that can be upgraded in place.
inline const QString kOldestUpgradableVersion = QStringLiteral("1.04");

// Walks the list for a database at `version`: versions compare as text; every step after
// a "#VER" above the version runs (the version then moves on to it). Scripts are looked
// up in `sqlDir` (with a trailing "/"). Returns false at the first failure, after its
// message went to the log and to the person.
class TUpgradeWalk {
 public:
  TUpgradeWalk(QString sqlDir, TUpgradeActions actions) : sqlDir_(std::move(sqlDir)), actions_(std::move(actions)) {}

  bool Run(const QString& version);
  // The version the walk reached (the last "#VER" it applied).
  QString ReachedVersion() const { return reached_; }

 private:
  bool Fail(const QString& message);

  QString sqlDir_;
  TUpgradeActions actions_;
  QString reached_;
};

}  // namespace shelvix
