/*
 * Parses the upgrade list into version, patch and sound-code lines and walks them for a database,
 * running each script or recalculation through the TUpgradeActions callbacks. The first failure is
 * logged at level 2, shown, and ends the walk with false.
 */
#include "refdb/DbUpgrade.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <exception>

namespace shelvix {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QList<TUpgradeLine> ParseUpgradeList(const QString& text) {
  QList<TUpgradeLine> lines;
  for (QString line : text.split(QLatin1Char('\n'))) {
    const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
    // Lines without "=" are skipped; only the first "=" splits, so a value may contain more.
    if (eq < 0) continue;
    const QString name = line.left(eq).trimmed().toUpper();
    const QString value = line.mid(eq + 1).trimmed();
    if (name == QLatin1String("#VER")) lines.append({TUpgradeLine::TKind::Version, value});
    else if (name == QLatin1String("#PATCH")) lines.append({TUpgradeLine::TKind::Patch, value});
    else if (name == QLatin1String("#ASOUND")) lines.append({TUpgradeLine::TKind::Sound, value});
  }
  return lines;
}

bool TUpgradeWalk::Fail(const QString& message) {
  actions_.Log(message, 2);
  actions_.Show(message);
  return false;
}

bool TUpgradeWalk::Run(const QString& version) {
  reached_ = version;
  // Plain text comparison: "1.03" is refused, while "1.1" passes because '1' sorts after '0' at
  // the third character.
  if (version.compare(kOldestUpgradableVersion) < 0)
    return Fail(QStringLiteral("Версия базы меньше 1.04 не может быть обновлена!") + kCrLf +
                QStringLiteral("Используйте экспорт/импорт"));

  const QString listFile = sqlDir_ + QStringLiteral("update.cfg");
  // Without a list there is nothing to upgrade, which counts as success.
  if (!QFileInfo::exists(listFile)) return true;
  QFile file(listFile);
  if (!file.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("Файл обновления БД не найден : ") + listFile);
  QByteArray bytes = file.readAll();
  // Drops a UTF-8 byte order mark so the first line's name still matches.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

  bool apply = false;
  for (const TUpgradeLine& line : ParseUpgradeList(QString::fromUtf8(bytes))) {
    switch (line.Kind) {
      case TUpgradeLine::TKind::Version:
        // Once a "#VER" above the reached version appears, apply stays on for every later line.
        // For a database at "1.05" and a list 1.04, 1.05, 1.06, only the steps after 1.06 run, and
        // reached_ becomes "1.06".
        if (line.Value.compare(reached_) > 0) {
          reached_ = line.Value;
          apply = true;
        }
        break;
      case TUpgradeLine::TKind::Patch: {
        if (!apply) break;
        // Lists written for Windows may separate folders with backslashes.
        const QString script = sqlDir_ + QString(line.Value).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!QFileInfo::exists(script)) return Fail(QStringLiteral("Файл обновления БД не найден : ") + script);
        try {
          actions_.RunScript(script);
        } catch (const std::exception& e) {
          return Fail(QStringLiteral("Ошибка при выполенении скрипта ") + script + kCrLf + QString::fromUtf8(e.what()));
        }
        // Logged only after the script ran without throwing.
        actions_.Log(QStringLiteral("Обновление БД : ") + script, 0);
        break;
      }
      case TUpgradeLine::TKind::Sound:
        if (!apply) break;
        actions_.Log(QStringLiteral("Пересчет саундекс-кодов авторов"), 0);
        try {
          actions_.RecalcSoundex();
        } catch (const std::exception& e) {
          return Fail(QStringLiteral("Ошибка пересчета саундекс-кодов авторов: ") + kCrLf +
                      QString::fromUtf8(e.what()));
        }
        break;
    }
  }
  return true;
}

}  // namespace shelvix
