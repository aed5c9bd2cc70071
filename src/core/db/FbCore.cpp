/*
 * Implements the classification of TDatabaseError and the engine helpers declared in FbCore.h.
 * These are the cached master interface, the status wrappers' lifetime, and turning a failed
 * status vector into a TDatabaseError with its codes, first system errno, SQLSTATE and text. The
 * rest prepares the lock folder the embedded engine finds through FIREBIRD_LOCK.
 * UseProgramFirebirdLockDir can set a per-program folder early. PrepareFirebirdEnvironment runs
 * before each attach or create and keeps any folder already set. TProgramFirebirdLockDir empties
 * and removes that folder on destruction.
 */
#include "db/FbCore.h"

#include "base/RunFolders.h"
#include "db/FbEnvironment.h"

#include <ibase.h>
#include <iberror.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QtGlobal>
#include <cerrno>

namespace shelvix {

// what() drops the prefix when `where` is empty. Where "committing" and text "deadlock" give
// "committing: deadlock".
TDatabaseError::TDatabaseError(const QString& where, const QString& engineText, const QString& sqlState,
                               const QList<long>& engineCodes, int systemError)
    : std::runtime_error((where.isEmpty() ? engineText : where + QStringLiteral(": ") + engineText).toStdString()),
      where_(where),
      engineText_(engineText),
      sqlState_(sqlState),
      engineCodes_(engineCodes),
      systemError_(systemError) {}

// Order decides overlaps. An I/O error with EAGAIN counts as InUse before the later Damaged rule
// sees it. Access errnos are tested before the not-found ones.
TOpenFailure TDatabaseError::OpenFailure() const {
  const auto has = [this](long code) { return engineCodes_.contains(code); };
  // Another engine instance (another program, a server) has the file locked.
  if (has(isc_already_opened) || has(isc_lock_conflict) ||
      (has(isc_io_error) && (systemError_ == EAGAIN || systemError_ == EWOULDBLOCK)))
    return TOpenFailure::InUse;
  if (systemError_ == EACCES || systemError_ == EPERM || systemError_ == EROFS || has(isc_io_access_err))
    return TOpenFailure::NoAccess;
  if (systemError_ == ENOENT || systemError_ == ENOTDIR) return TOpenFailure::NotFound;
  for (const long code : {isc_bad_db_format, isc_wrong_ods, isc_badodsver, isc_db_corrupt, isc_bad_checksum})
    if (has(code)) return TOpenFailure::Damaged;
  // An input/output failure the system did not report: the file is shorter than its pages
  // say, or otherwise not what the engine wrote.
  if (has(isc_io_error) && systemError_ == 0) return TOpenFailure::Damaged;
  return TOpenFailure::Other;
}

bool TDatabaseError::IsEngineFailure() const {
  if (sqlState_.isEmpty()) return false;
  // Only the two-character class counts: "23000" is a data refusal, while "08006" is an engine
  // failure.
  const QStringView sqlClass = QStringView(sqlState_).left(2);
  return sqlClass != u"22" && sqlClass != u"23" && sqlClass != u"27";
}

bool TDatabaseError::ConnectionLost() const {
  // SQLSTATE class 08 is the standard class for connection exceptions.
  if (sqlState_.startsWith(QLatin1String("08"))) return true;
  for (const long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                          isc_conn_lost, isc_shutdown, isc_att_shutdown})
    if (engineCodes_.contains(code)) return true;
  return false;
}

bool TDatabaseError::UpdateConflict() const {
  return engineCodes_.contains(isc_update_conflict) || engineCodes_.contains(isc_deadlock);
}

Firebird::IMaster* FbMaster() {
  // A function-local static is initialized once, on first use.
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* FbUtil() { return FbMaster()->getUtilInterface(); }

QString FbStatusText(const Firebird::IStatus* status) {
  // A longer engine message is cut to the buffer size.
  char buffer[4096];
  FbUtil()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
  // The engine ends lines with "\n" and may leave a trailing one.
  return QString::fromUtf8(buffer).trimmed();
}

QString FbSqlState(const Firebird::IStatus* status) {
  // Five characters plus the terminator. The zero fill leaves the buffer terminated.
  char state[6] = {};
  fb_sqlstate(state, status->getErrors());
  return QString::fromLatin1(state, 5);
}

TDatabaseError FbError(const QString& where, const Firebird::IStatus* status) {
  // The status vector: pairs of an argument kind and its value, a C string taking two
  // values (length, pointer), up to isc_arg_end.
  QList<long> codes;
  int systemError = 0;
  // Only the first system error number is kept; every isc_arg_gds code is collected in order.
  for (const ISC_STATUS* v = status->getErrors(); *v != isc_arg_end;) {
    switch (v[0]) {
      case isc_arg_gds: codes << long(v[1]); break;
      case isc_arg_unix:
        if (systemError == 0) systemError = int(v[1]);
        break;
      default: break;
    }
    // A counted C string takes three slots and all other kinds take two. gds, code, cstring, len,
    // ptr, end steps 2, then 3.
    v += v[0] == isc_arg_cstring ? 3 : 2;
  }
  return TDatabaseError(where, FbStatusText(status), FbSqlState(status), codes, systemError);
}

TFbStatus::TFbStatus() : wrapper_(FbMaster()->getStatus()) {}
TFbStatus::~TFbStatus() { wrapper_.dispose(); }

TFbQuietStatus::TFbQuietStatus() : wrapper_(FbMaster()->getStatus()) {}
TFbQuietStatus::~TFbQuietStatus() { wrapper_.dispose(); }
bool TFbQuietStatus::Failed() const {
  // getState() is not const in the client interface, hence the cast.
  return (const_cast<Firebird::CheckStatusWrapper&>(wrapper_).getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

QString DefaultFirebirdLockDir() {
  // The per-user runtime folder is preferred, with the temp folder as fallback. The uid suffix
  // keeps users apart: uid 1000 gives "shelvix-firebird-1000".
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
  return QDir(base).filePath(QStringLiteral("shelvix-firebird-") + QString::number(::getuid()));
}

QString UseProgramFirebirdLockDir(const QString& programDir) {
  const QString dir = DefaultFirebirdLockDir() + QLatin1Char('-') + ProgramFolderKey(programDir);
  // mkdir quietly fails on an existing path. IsOwnPrivateFolder then decides, and on failure
  // FIREBIRD_LOCK is left untouched.
  QDir().mkpath(QFileInfo(dir).path());
  ::mkdir(QFile::encodeName(dir).constData(), 0700);
  if (!IsOwnPrivateFolder(dir)) return {};
  // Files left from an earlier run are removed before the engine is pointed at the folder.
  for (const QFileInfo& entry : QDir(dir).entryInfoList(QDir::Files | QDir::System | QDir::Hidden))
    QFile::remove(entry.filePath());
  qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
  return dir;
}

TProgramFirebirdLockDir::~TProgramFirebirdLockDir() {
  if (dir_.isEmpty() || !IsOwnPrivateFolder(dir_)) return;
  for (const QFileInfo& entry : QDir(dir_).entryInfoList(QDir::Files | QDir::System | QDir::Hidden))
    QFile::remove(entry.filePath());
  ::rmdir(QFile::encodeName(dir_).constData());
}

QString PrepareFirebirdEnvironment() {
  QString dir = qEnvironmentVariable("FIREBIRD_LOCK");
  // An existing FIREBIRD_LOCK, such as one set by UseProgramFirebirdLockDir, is kept.
  if (dir.isEmpty()) {
    dir = DefaultFirebirdLockDir();
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
  }
  if (!QFileInfo(dir).isDir()) {
    if (!QDir().mkpath(dir))
      throw TDatabaseError(QStringLiteral("Firebird lock folder"), QStringLiteral("cannot create ") + dir);
    // Only a folder created here gets owner-only permissions; an existing one keeps its own.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return dir;
}

}  // namespace shelvix
