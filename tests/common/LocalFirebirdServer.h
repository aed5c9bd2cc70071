#pragma once
// A Firebird server of the test's own, as a person runs one for several machines: the
// system's server program with a private root folder (configuration, security database,
// lock files), listening on a free loopback port, started and stopped by the test.

#include <QProcess>
#include <QString>

namespace shelvix::test {

struct TIsqlResult {
  int exitCode = -1;
  QString output;  // standard output and error together
};

class TLocalFirebirdServer {
 public:
  // The SYSDBA password of the server's own security database.
  static inline const QString kSysdbaPassword = QStringLiteral("test-sysdba");

  // Why no server can be started here (its program or isql-fb missing); empty when one can.
  static QString Unavailable();

  // root: an empty folder the server keeps its files in.
  explicit TLocalFirebirdServer(const QString& root);
  ~TLocalFirebirdServer();  // kills the server
  TLocalFirebirdServer(const TLocalFirebirdServer&) = delete;
  TLocalFirebirdServer& operator=(const TLocalFirebirdServer&) = delete;

  // Sets the root folder up at the first start, starts the server and waits until it
  // takes connections; false with *error saying why.
  bool Start(QString* error);
  // Ends the server at once (SIGKILL), as a crash or a pulled cable would.
  void Kill();
  bool Running() const { return server_.state() != QProcess::NotRunning; }

  // The name a client connects to a database file of this server by.
  QString Address(const QString& databaseFile) const;
  // Runs isql-fb as a client with the script on its standard input.
  static TIsqlResult Isql(const QString& user, const QString& password, const QString& script,
                          const QString& database = QString());

 private:
  bool SetUp(QString* error);
  bool WaitUntilListening(int timeoutMs) const;

  QString root_;
  int port_ = 0;
  bool setUp_ = false;
  QProcess server_;
};

}  // namespace shelvix::test
