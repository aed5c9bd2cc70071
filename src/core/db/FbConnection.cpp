/*
 * Manages one Firebird attachment and its transactions through the client library's interfaces.
 * Open and Create build a parameter block, attach through the dispatcher and keep the handle in a
 * shared TFbAttachment, which statements may hold as well. Each TFbTransaction registers with its
 * connection on construction and unregisters on destruction. This lets Close roll back every live
 * transaction before it detaches. Transactions start lazily on Handle(). Engine calls run through
 * FbCall, so failures arrive as TDatabaseError.
 */
#include "db/FbConnection.h"

#include "db/FbCore.h"
#include "db/FbEnvironment.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace shelvix {

namespace {

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

}  // namespace

TFbAttachment::~TFbAttachment() {
  if (!Handle) return;
  // A quiet status is used because a destructor must not throw. A failed detach leaves the handle
  // owned here, so it is released instead.
  if (Attached) {
    TFbQuietStatus status;
    Handle->detach(status.Get());
    if (!status.Failed()) return;  // detach released the handle
  }
  Handle->release();
}

TFbConnection::TFbConnection() : defaultTransaction_(std::make_unique<TFbTransaction>(*this)) {}

TFbConnection::~TFbConnection() {
  // Close can throw from detach. A destructor cannot report that error, so it is swallowed here.
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the handle holder releases what is left.
  }
  // The default transaction unregisters itself from transactions_ when destroyed, so it goes while
  // the vector still exists.
  defaultTransaction_.reset();
}

QByteArray TFbConnection::BuildDpb(bool forCreate, int pageSize, const QString& defaultCharSet) const {
  return FbCall(QStringLiteral("connection parameters"), [&](Firebird::ThrowStatusWrapper* st) {
    // The guard disposes the builder even when an insert throws partway.
    Firebird::IXpbBuilder* dpb = FbUtil()->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    struct TRelease {
      Firebird::IXpbBuilder* p;
      ~TRelease() { p->dispose(); }
    } guard{dpb};
    // Marks the file name as UTF-8, which matches the Utf8() encoding Open and Create give it.
    dpb->insertTag(st, isc_dpb_utf8_filename);
    dpb->insertString(st, isc_dpb_user_name, Utf8(params_.User).constData());
    dpb->insertString(st, isc_dpb_password, Utf8(params_.Password).constData());
    dpb->insertString(st, isc_dpb_lc_ctype, Utf8(params_.CharSet).constData());
    if (!params_.Role.isEmpty()) dpb->insertString(st, isc_dpb_sql_role_name, Utf8(params_.Role).constData());
    dpb->insertInt(st, isc_dpb_sql_dialect, params_.Dialect);
    // Page size and default character set apply only when a database is created.
    if (forCreate) {
      dpb->insertInt(st, isc_dpb_page_size, pageSize);
      dpb->insertString(st, isc_dpb_set_db_charset, Utf8(defaultCharSet).constData());
    }
    // The bytes are copied out before the guard disposes the builder that owns them.
    return QByteArray(reinterpret_cast<const char*>(dpb->getBuffer(st)), static_cast<int>(dpb->getBufferLength(st)));
  });
}

void TFbConnection::Open() {
  if (Connected()) return;
  // FIREBIRD_LOCK must be set before the embedded engine starts.
  PrepareFirebirdEnvironment();
  const QByteArray dpb = BuildDpb(false, 0, QString());
  const QByteArray name = Utf8(params_.Database);
  // attachment_ is replaced only after a successful attach. On a throw the fresh holder, with a
  // null handle, is simply dropped.
  auto holder = std::make_shared<TFbAttachment>();
  FbCall(QStringLiteral("connecting to ") + params_.Database, [&](Firebird::ThrowStatusWrapper* st) {
    Firebird::IProvider* provider = FbMaster()->getDispatcher();
    struct TRelease {
      Firebird::IProvider* p;
      ~TRelease() { p->release(); }
    } guard{provider};
    holder->Handle = provider->attachDatabase(st, name.constData(), static_cast<unsigned>(dpb.size()),
                                              reinterpret_cast<const unsigned char*>(dpb.constData()));
  });
  holder->Attached = true;
  attachment_ = std::move(holder);
}

void TFbConnection::Create(int pageSize, const QString& defaultCharSet) {
  // Create refuses an open connection rather than leaving an attachment unreachable.
  if (Connected())
    throw TDatabaseError(QStringLiteral("creating ") + params_.Database, QStringLiteral("the connection is open"));
  PrepareFirebirdEnvironment();
  const QByteArray dpb = BuildDpb(true, pageSize, defaultCharSet);
  const QByteArray name = Utf8(params_.Database);
  auto holder = std::make_shared<TFbAttachment>();
  FbCall(QStringLiteral("creating ") + params_.Database, [&](Firebird::ThrowStatusWrapper* st) {
    Firebird::IProvider* provider = FbMaster()->getDispatcher();
    struct TRelease {
      Firebird::IProvider* p;
      ~TRelease() { p->release(); }
    } guard{provider};
    holder->Handle = provider->createDatabase(st, name.constData(), static_cast<unsigned>(dpb.size()),
                                              reinterpret_cast<const unsigned char*>(dpb.constData()));
  });
  holder->Attached = true;
  attachment_ = std::move(holder);
}

void TFbConnection::Close() {
  if (!attachment_) return;
  // Each registered transaction is rolled back quietly before the detach; their failures are
  // ignored.
  for (TFbTransaction* t : std::vector<TFbTransaction*>(transactions_)) t->Abandon();
  // Moving the holder out first leaves the connection closed even when detach throws. The holder's
  // own destructor then tries a quiet detach again.
  std::shared_ptr<TFbAttachment> holder = std::move(attachment_);
  if (holder->Attached) {
    FbCall(QStringLiteral("disconnecting from ") + params_.Database,
           [&](Firebird::ThrowStatusWrapper* st) { holder->Handle->detach(st); });
    holder->Attached = false;
    holder->Handle = nullptr;  // detach released it
  }
}

std::shared_ptr<TFbAttachment> TFbConnection::Attachment() const {
  if (!Connected()) throw TDatabaseError(params_.Database, QStringLiteral("the database is not connected"));
  return attachment_;
}

void TFbConnection::Register(TFbTransaction* transaction) { transactions_.push_back(transaction); }

void TFbConnection::Unregister(TFbTransaction* transaction) {
  transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), transaction), transactions_.end());
}

TFbTransaction::TFbTransaction(TFbConnection& connection) : connection_(connection) { connection_.Register(this); }

TFbTransaction::~TFbTransaction() {
  Abandon();
  connection_.Unregister(this);
}

void TFbTransaction::Start() {
  if (handle_) return;
  auto attachment = connection_.Attachment();
  // The attachment pointer is held for the call, so the handle stays alive while the transaction
  // starts.
  handle_ = FbCall(QStringLiteral("starting a transaction"), [&](Firebird::ThrowStatusWrapper* st) {
    constexpr unsigned t = kLockTimeoutSeconds;
    // The lock timeout follows as a 4-byte little-endian value: 30 seconds gives 30, 0, 0, 0.
    const unsigned char tpb[] = {isc_tpb_version3,
                                 isc_tpb_write,
                                 isc_tpb_read_committed,
                                 isc_tpb_rec_version,
                                 isc_tpb_wait,
                                 isc_tpb_lock_timeout,
                                 4,
                                 t & 0xff,
                                 (t >> 8) & 0xff,
                                 (t >> 16) & 0xff,
                                 (t >> 24) & 0xff};
    return attachment->Handle->startTransaction(st, sizeof tpb, tpb);
  });
}

Firebird::ITransaction* TFbTransaction::Handle() {
  Start();
  return handle_;
}

void TFbTransaction::Commit() {
  // Committing or rolling back a transaction that never started does nothing.
  if (!handle_) return;
  FbCall(QStringLiteral("committing"), [&](Firebird::ThrowStatusWrapper* st) { handle_->commit(st); });
  handle_ = nullptr;  // commit released it
}

// The retaining form keeps handle_, so the transaction and its open cursors go on.
void TFbTransaction::CommitRetaining() {
  if (!handle_) return;
  FbCall(QStringLiteral("committing (retaining)"),
         [&](Firebird::ThrowStatusWrapper* st) { handle_->commitRetaining(st); });
}

void TFbTransaction::Rollback() {
  if (!handle_) return;
  FbCall(QStringLiteral("rolling back"), [&](Firebird::ThrowStatusWrapper* st) { handle_->rollback(st); });
  handle_ = nullptr;
}

// A failed quiet rollback leaves the handle with this object, so it is released. handle_ is
// cleared in every case.
void TFbTransaction::Abandon() {
  if (!handle_) return;
  TFbQuietStatus status;
  handle_->rollback(status.Get());
  if (status.Failed()) handle_->release();
  handle_ = nullptr;
}

}  // namespace shelvix
