#pragma once
// One attachment to a Firebird database (the embedded engine for a file path, a server
// for "host:path") and its transactions.

#include <QString>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace shelvix {

class TFbTransaction;

// The attachment handle shared by the connection and the statements prepared on it, so a
// statement that outlives a closed connection is released safely.
struct TFbAttachment {
  Firebird::IAttachment* Handle = nullptr;
  bool Attached = false;
  ~TFbAttachment();
};

struct TFbConnectParams {
  QString Database;  // file path, or "host:path" for a server
  QString User = QStringLiteral("SYSDBA");
  QString Password;
  QString CharSet = QStringLiteral("UTF8");  // the connection's character set (lc_ctype)
  QString Role;
  int Dialect = 3;
};

class TFbConnection {
 public:
  TFbConnection();
  ~TFbConnection();
  TFbConnection(const TFbConnection&) = delete;
  TFbConnection& operator=(const TFbConnection&) = delete;

  void SetParams(const TFbConnectParams& params) { params_ = params; }
  const TFbConnectParams& Params() const { return params_; }

  // Attaches to the database; throws TDatabaseError naming the database on failure.
  void Open();
  // Creates the database file with the given page size and default character set and
  // leaves this connection attached to it.
  void Create(int pageSize, const QString& defaultCharSet);
  // Rolls back transactions still active, then detaches. Closing a closed connection
  // does nothing.
  void Close();
  bool Connected() const { return attachment_ && attachment_->Attached; }

  // The transaction datasets and queries use unless they are given another.
  TFbTransaction& DefaultTransaction() { return *defaultTransaction_; }

  // For the statement and transaction classes.
  std::shared_ptr<TFbAttachment> Attachment() const;  // throws when not connected
  void Register(TFbTransaction* transaction);
  void Unregister(TFbTransaction* transaction);

 private:
  QByteArray BuildDpb(bool forCreate, int pageSize, const QString& defaultCharSet) const;

  TFbConnectParams params_;
  std::shared_ptr<TFbAttachment> attachment_;
  std::vector<TFbTransaction*> transactions_;
  std::unique_ptr<TFbTransaction> defaultTransaction_;
};

// How long a write waits for a record another transaction holds (another program or an
// import on the same server) before it gives up.
inline constexpr int kLockTimeoutSeconds = 30;

// A transaction on a connection: read committed, record versions, waiting at most
// kLockTimeoutSeconds for a record another transaction holds. It starts on first use;
// commit and rollback end it, their retaining forms keep it (and the open cursors) going.
class TFbTransaction {
 public:
  explicit TFbTransaction(TFbConnection& connection);
  ~TFbTransaction();  // rolls back when still active
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  void Start();  // starting an active transaction does nothing
  void Commit();
  void CommitRetaining();
  void Rollback();
  bool Active() const { return handle_ != nullptr; }

  TFbConnection& Connection() { return connection_; }
  // The engine's handle, started when needed.
  Firebird::ITransaction* Handle();
  // Ends the transaction quietly (the connection is closing).
  void Abandon();

 private:
  TFbConnection& connection_;
  Firebird::ITransaction* handle_ = nullptr;
};

}  // namespace shelvix
