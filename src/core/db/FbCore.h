#pragma once
// Low-level access to the Firebird client library for the database classes' sources:
// the master interface, the error type every database failure becomes, a guarded call
// helper, and the environment the embedded engine needs. Headers that other subsystems
// include never include this one, so the Firebird headers stay inside refdb/.

#include "db/DatabaseError.h"

#include <firebird/Interface.h>

#include <QString>
#include <utility>

namespace shelvix {

Firebird::IMaster* FbMaster();
Firebird::IUtil* FbUtil();

// The engine's message for a failed status vector.
QString FbStatusText(const Firebird::IStatus* status);
// The SQLSTATE of a failed status vector (five characters).
QString FbSqlState(const Firebird::IStatus* status);
// The error of a failed status vector: text, SQLSTATE, error codes and system error.
TDatabaseError FbError(const QString& where, const Firebird::IStatus* status);

// A throwing status wrapper that gives its status object back on destruction.
class TFbStatus {
 public:
  TFbStatus();
  ~TFbStatus();
  TFbStatus(const TFbStatus&) = delete;
  TFbStatus& operator=(const TFbStatus&) = delete;
  Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }
  Firebird::ThrowStatusWrapper* Get() { return &wrapper_; }

 private:
  Firebird::ThrowStatusWrapper wrapper_;
};

// A status wrapper that never throws, for clean-up in destructors.
class TFbQuietStatus {
 public:
  TFbQuietStatus();
  ~TFbQuietStatus();
  TFbQuietStatus(const TFbQuietStatus&) = delete;
  TFbQuietStatus& operator=(const TFbQuietStatus&) = delete;
  Firebird::CheckStatusWrapper* Get() { return &wrapper_; }
  bool Failed() const;

 private:
  Firebird::CheckStatusWrapper wrapper_;
};

// Runs calls against the client library with a throwing status wrapper; an engine failure
// becomes a TDatabaseError that names `where`.
template <typename F>
auto FbCall(const QString& where, F&& call) {
  TFbStatus status;
  try {
    return std::forward<F>(call)(status.Get());
  } catch (const Firebird::FbException& e) {
    throw FbError(where, e.getStatus());
  }
}

}  // namespace shelvix
