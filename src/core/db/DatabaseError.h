#pragma once
// The error every failed database operation raises.

#include <QList>
#include <QString>
#include <stdexcept>

namespace shelvix {

// Why the engine could not open a database file, as far as its error tells.
enum class TOpenFailure {
  Other,     // none of those below
  NoAccess,  // the system refused access: another user's file, no read or write permission
  InUse,     // another program (another engine instance) holds the file
  Damaged,   // the file is no database of this engine, or its pages are damaged
  NotFound,  // the file or its folder does not exist
};

// what() is "<where>: <engine message>" in UTF-8; EngineText() is the engine's message
// alone, as the person sees it in a message box. An error the engine reported carries
// its SQLSTATE, which tells a refusal of the data (a value that does not fit, a key
// that is taken) from a failure of the engine itself (I/O, a lost connection, a full
// disk).
class TDatabaseError : public std::runtime_error {
 public:
  // engineCodes: the engine's error codes, outermost first; systemError: the errno the
  // engine passed on (0 when none).
  TDatabaseError(const QString& where, const QString& engineText, const QString& sqlState = QString(),
                 const QList<long>& engineCodes = {}, int systemError = 0);
  QString Where() const { return where_; }
  QString EngineText() const { return engineText_; }
  QString Text() const { return QString::fromUtf8(what()); }
  // The engine's SQLSTATE; empty for an error raised by the program's own checks.
  QString SqlState() const { return sqlState_; }
  // The engine failed, not the data: every SQLSTATE outside the classes 22 (data
  // exception), 23 (integrity constraint) and 27 (triggered data change).
  bool IsEngineFailure() const;
  // The connection to the database is gone (a server stopped or unreachable, the
  // database or the attachment shut down): nothing more can be read or written on it.
  bool ConnectionLost() const;
  // Another transaction changed the same record (it committed while this one waited, or
  // the two waited on each other): the statement may be tried again.
  bool UpdateConflict() const;
  // The system's error number behind an input/output failure of the engine; 0 when none.
  int SystemError() const { return systemError_; }
  // For an error of opening a database: what kept the engine from it.
  TOpenFailure OpenFailure() const;

 private:
  QString where_;
  QString engineText_;
  QString sqlState_;
  QList<long> engineCodes_;
  int systemError_ = 0;
};

}  // namespace shelvix
