/*
 * Runs a private Firebird server for one test. SetUp links the system engine's shared files into
 * the root folder, writes a configuration that fixes a free loopback port and the root's own
 * security database, and builds that database through isql-fb with a SYSDBA user. Start calls
 * SetUp once, launches the server program with FIREBIRD and FIREBIRD_LOCK pointing at the root,
 * and polls the port until a connection succeeds or the process ends. Clients reach the server by
 * Address, which puts the port into the connection name, and through Isql, which runs isql-fb
 * without the server's FIREBIRD variable. Kill ends the process at once and also runs from the
 * destructor.
 */
#include "LocalFirebirdServer.h"

#include "TestFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace shelvix::test {

namespace {

const QString kServerProgram = QStringLiteral("/usr/sbin/firebird");
// Where Debian's packages keep the engine's plugins, character sets and messages, and the
// script that makes a security database.
const QString kEngineRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString kSecurityScript = QStringLiteral("/usr/share/firebird/3.0/security.sql");

// Empty when isql-fb is not on the search path, which Unavailable reports before any run.
QString IsqlProgram() { return QStandardPaths::findExecutable(QStringLiteral("isql-fb")); }

// A loopback port no one listens on now.
int FreePort() {
  // Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads back
  // before the socket is closed; 0 when any step fails, which SetUp reports as no free port.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// True when a TCP connect to the loopback port succeeds, that is, when the server already takes
// connections; WaitUntilListening polls this.
bool Listening(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

// The script goes to standard input, and closing the write channel gives isql end of input so it
// exits. It gets 120 s, is then killed, and gets 5 s more to be collected. exitCode stays -1 when
// isql never starts, and is -1 after a crash or kill.
TIsqlResult RunIsql(const QStringList& args, const QString& script, const QProcessEnvironment& env) {
  QProcess isql;
  isql.setProcessEnvironment(env);
  isql.setProcessChannelMode(QProcess::MergedChannels);
  isql.start(IsqlProgram(), args);
  TIsqlResult result;
  if (!isql.waitForStarted(10000)) {
    result.output = QStringLiteral("isql-fb did not start");
    return result;
  }
  isql.write(script.toUtf8());
  isql.closeWriteChannel();
  if (!isql.waitForFinished(120000)) isql.kill();
  isql.waitForFinished(5000);
  result.output = QString::fromUtf8(isql.readAll());
  result.exitCode = isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
  // isql ends with 0 after a failed statement read from its input: the output tells.
  if (result.exitCode == 0 && result.output.contains(QLatin1String("Statement failed"))) result.exitCode = 1;
  return result;
}

// The client side: the system's configuration, none of the server's root.
QProcessEnvironment ClientEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without FIREBIRD the client does not take the test server's root as its own, so the port
  // reaches the client only through Address.
  env.remove(QStringLiteral("FIREBIRD"));
  return env;
}

}  // namespace

// Checks run in order: server program, security script, plugin folder, isql-fb. The first missing
// one gives the message, so one cause is reported at a time.
QString TLocalFirebirdServer::Unavailable() {
  if (!QFileInfo(kServerProgram).isExecutable())
    return kServerProgram + QStringLiteral(" is missing (Debian package firebird3.0-server)");
  if (!QFileInfo::exists(kSecurityScript))
    return kSecurityScript + QStringLiteral(" is missing (Debian package firebird3.0-server)");
  if (!QFileInfo::exists(kEngineRoot + QStringLiteral("/plugins")))
    return kEngineRoot + QStringLiteral("/plugins is missing (Debian package firebird3.0-server-core)");
  if (IsqlProgram().isEmpty()) return QStringLiteral("isql-fb is missing (Debian package firebird3.0-utils)");
  return {};
}

// cleanPath drops a trailing slash, so "/tmp/fb/" becomes "/tmp/fb" and paths built as root_ +
// "/name" get one separator.
TLocalFirebirdServer::TLocalFirebirdServer(const QString& root) : root_(QDir::cleanPath(root)) {}

TLocalFirebirdServer::~TLocalFirebirdServer() { Kill(); }

bool TLocalFirebirdServer::SetUp(QString* error) {
  port_ = FreePort();
  if (port_ == 0) {
    *error = QStringLiteral("no free loopback port");
    return false;
  }
  QDir().mkpath(root_ + QStringLiteral("/lock"));
  // With FIREBIRD set to root, the engine looks for these files there, so links stand in for an
  // install folder of its own.
  for (const char* shared : {"UDF", "intl", "plugins", "firebird.msg", "lib", "plugins.conf"})
    QFile::link(kEngineRoot + QLatin1Char('/') + QLatin1String(shared),
                root_ + QLatin1Char('/') + QLatin1String(shared));
  const QString security = root_ + QStringLiteral("/security3.fdb");
  // The server's own security database: without it the server would use the system's.
  WriteFile(root_ + QStringLiteral("/firebird.conf"), QStringLiteral("RemoteServicePort = %1\n"
                                                                     "RemoteBindAddress = 127.0.0.1\n"
                                                                     "ServerMode = Super\n"
                                                                     "SecurityDatabase = %2\n")
                                                          .arg(port_)
                                                          .arg(security)
                                                          .toUtf8());
  // An empty databases.conf defines no aliases, so clients name database files by path, as Address
  // does.
  WriteFile(root_ + QStringLiteral("/databases.conf"), QByteArray());
  // isql runs with the server's root and lock folder and names the new database by a plain path,
  // so it works on the file directly before any server listens.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), root_);
  env.insert(QStringLiteral("FIREBIRD_LOCK"), root_ + QStringLiteral("/lock"));
  // Creates the security database file, loads the engine's security script into it and adds SYSDBA
  // with kSysdbaPassword for the Srp plugin, committing after each part.
  const TIsqlResult made = RunIsql({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
                                   QStringLiteral("create database '%1';\ninput '%2';\ncommit;\n"
                                                  "create user SYSDBA password '%3' using plugin Srp;\ncommit;\n")
                                       .arg(security, kSecurityScript, kSysdbaPassword),
                                   env);
  if (made.exitCode != 0) {
    *error = QStringLiteral("the security database could not be made: ") + made.output;
    return false;
  }
  // Set only after success, so a failed SetUp is tried again at the next Start.
  setUp_ = true;
  return true;
}

// Returns true at once while the process still runs. On failure the server's output so far goes
// into *error, and the process is killed so Running() is false again.
bool TLocalFirebirdServer::Start(QString* error) {
  if (Running()) return true;
  if (!setUp_ && !SetUp(error)) return false;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), root_);
  env.insert(QStringLiteral("FIREBIRD_LOCK"), root_ + QStringLiteral("/lock"));
  server_.setProcessEnvironment(env);
  server_.setProcessChannelMode(QProcess::MergedChannels);
  server_.start(kServerProgram, {});
  // 10 s for the program to launch, then up to 20 s for the port to open.
  if (!server_.waitForStarted(10000) || !WaitUntilListening(20000)) {
    *error = QStringLiteral("the server did not start: ") + QString::fromUtf8(server_.readAll());
    Kill();
    return false;
  }
  return true;
}

// Polls every 20 ms and gives up early when the server process has ended, since nothing would open
// the port then.
bool TLocalFirebirdServer::WaitUntilListening(int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (Listening(port_)) return true;
    if (server_.state() == QProcess::NotRunning) return false;
    QThread::msleep(20);
  }
  return false;
}

// Does nothing when no process runs, so the destructor and a failed Start can both call it; then
// waits up to 10 s for the process to be collected.
void TLocalFirebirdServer::Kill() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.kill();
  server_.waitForFinished(10000);
}

// Port 3051 and "/tmp/x.fdb" give "localhost/3051:/tmp/x.fdb", the host/port:file form that picks
// this server's port.
QString TLocalFirebirdServer::Address(const QString& databaseFile) const {
  return QStringLiteral("localhost/%1:%2").arg(port_).arg(databaseFile);
}

// User and password go on the command line. With no database, the script itself must connect or
// create one.
TIsqlResult TLocalFirebirdServer::Isql(const QString& user, const QString& password, const QString& script,
                                       const QString& database) {
  QStringList args{QStringLiteral("-q"), QStringLiteral("-user"), user, QStringLiteral("-password"), password};
  if (!database.isEmpty()) args << database;
  return RunIsql(args, script, ClientEnvironment());
}

}  // namespace shelvix::test
