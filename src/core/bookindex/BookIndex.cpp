/*
 * Keeps one row per book path in BOOKINDEX and answers look-ups by folder, text digest, identifier
 * or key digest. All statements work in the one transaction that the constructor starts. Select
 * statements are prepared on first use and kept per where clause, while the insert and delete
 * statements are prepared once each. Put and Remove find a row by the SHA-1 of the book's full
 * path. Their changes reach the database only at Commit.
 */
#include "bookindex/BookIndex.h"

#include "base/FileOps.h"
#include "db/FbConnection.h"
#include "db/FbStatement.h"

#include <QCryptographicHash>
#include <QVariant>

namespace shelvix {

namespace {

// The order here is the row order BookOfRow reads by index and the order of Put's value list, so
// all three must change together.
const QString kColumns = QStringLiteral(
    "FOLDER, RELPATH, FILESIZE, FILETIME, BOOKID, TEXTHASH, BOOKKEY, KEYHASH, DOCVERSION");

// The matching key of Put and Remove: Remove must get the same text that Path() gave when the book
// was put.
QString PathHash(const QString& path) {
  return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// An empty text becomes SQL NULL; chars > 0 cuts the text, so a 300-character identifier with
// kIdChars 250 is stored as its first 250 characters.
QVariant TextOrNull(const QString& text, int chars = 0) {
  if (text.isEmpty()) return QVariant();
  return chars > 0 ? QVariant(text.left(chars)) : QVariant(text);
}

TIndexedBook BookOfRow(const QVariantList& row) {
  TIndexedBook b;
  b.Folder = row.value(0).toString();
  b.RelPath = row.value(1).toString();
  b.FileSize = row.value(2).toLongLong();
  b.FileTimeNs = row.value(3).toLongLong();
  b.Print.Id = row.value(4).toString();
  b.Print.TextDigest = row.value(5).toString().trimmed();
  b.Print.Key = row.value(6).toString();
  b.Print.KeyDigest = row.value(7).toString().trimmed();
  b.Print.Version = row.value(8).toString();
  return b;
}

}  // namespace

// For Folder "/lib/" and RelPath "a.zip!/b.fb2" this gives "/lib/a.zip"; without "!/" it equals
// Path().
QString TIndexedBook::FilePath() const {
  const qsizetype inArchive = RelPath.indexOf(QLatin1String("!/"));
  return Folder + (inArchive < 0 ? RelPath : RelPath.left(inArchive));
}

// A file that is gone gives an invalid version and so false; for a book in an archive the
// archive's size and time are compared.
bool TIndexedBook::UnchangedOnDisk() const {
  const TFileVersion now = FileVersionOf(FilePath());
  return now.Valid() && now.Size == FileSize && now.ModifiedNs == FileTimeNs;
}

// The statements are declared after the transaction, so they are destroyed before it.
struct TBookIndex::TImpl {
  explicit TImpl(TFbConnection& c) : connection(c), transaction(c) { transaction.Start(); }
  TFbConnection& connection;
  TFbTransaction transaction;
  std::unique_ptr<TFbStatement> put, remove;
  QHash<QString, std::shared_ptr<TFbStatement>> selects;
};

TBookIndex::TBookIndex(TFbConnection& connection) : d_(std::make_unique<TImpl>(connection)) {}

TBookIndex::~TBookIndex() = default;

// The reference points into the hash, so a statement created on the first use of a where text is
// reused by every later call with the same text.
TFbStatement& TBookIndex::Prepared(const QString& where) {
  std::shared_ptr<TFbStatement>& s = d_->selects[where];
  if (!s)
    s = std::make_shared<TFbStatement>(
        d_->connection, QStringLiteral("select ") + kColumns + QStringLiteral(" from BOOKINDEX") + where,
        &d_->transaction);
  return *s;
}

QList<TIndexedBook> TBookIndex::Select(const QString& where, const QString& value) {
  TFbStatement& s = Prepared(where);
  // Only where clauses with :V take the value; AllBooks' empty clause has none.
  if (s.HasParam(QStringLiteral("V"))) s.SetParam(QStringLiteral("V"), value);
  s.Open(d_->transaction);
  QList<TIndexedBook> books;
  for (QVariantList row; s.Fetch(row);) books << BookOfRow(row);
  return books;
}

QList<TIndexedBook> TBookIndex::Sharing(const TBookFingerprint& print) {
  TFbStatement& s = Prepared(QStringLiteral(" where TEXTHASH = :T or BOOKID = cast(:I as varchar(8191)) or KEYHASH = :K"));
  // An empty part matches nothing (NULL compares to nothing).
  s.SetParam(QStringLiteral("T"), TextOrNull(print.TextDigest));
  // The identifier is cut as Put cuts it, so a long one still matches its stored form.
  s.SetParam(QStringLiteral("I"), TextOrNull(print.Id, kIdChars));
  s.SetParam(QStringLiteral("K"), TextOrNull(print.KeyDigest));
  s.Open(d_->transaction);
  QList<TIndexedBook> books;
  for (QVariantList row; s.Fetch(row);) books << BookOfRow(row);
  return books;
}

// Only rows whose FOLDER equals folder exactly; each is keyed by its RelPath.
QHash<QString, TIndexedBook> TBookIndex::BooksBelow(const QString& folder) {
  QHash<QString, TIndexedBook> books;
  for (TIndexedBook& b : Select(QStringLiteral(" where FOLDER = cast(:V as varchar(8191))"), folder))
    books.insert(b.RelPath, std::move(b));
  return books;
}

QList<TIndexedBook> TBookIndex::AllBooks() { return Select(QString(), QString()); }

// An empty value returns nothing without a query; empty parts are stored as NULL and could never
// match.
QList<TIndexedBook> TBookIndex::WithText(const QString& digest) {
  return digest.isEmpty() ? QList<TIndexedBook>() : Select(QStringLiteral(" where TEXTHASH = :V"), digest);
}

QList<TIndexedBook> TBookIndex::WithId(const QString& id) {
  return id.isEmpty() ? QList<TIndexedBook>()
                      : Select(QStringLiteral(" where BOOKID = cast(:V as varchar(8191))"), id.left(kIdChars));
}

QList<TIndexedBook> TBookIndex::WithKey(const QString& keyDigest) {
  return keyDigest.isEmpty() ? QList<TIndexedBook>() : Select(QStringLiteral(" where KEYHASH = :V"), keyDigest);
}

// A row with the same PATHHASH is updated; otherwise one is inserted.
void TBookIndex::Put(const TIndexedBook& b) {
  if (!d_->put)
    d_->put = std::make_unique<TFbStatement>(
        d_->connection,
        QStringLiteral("update or insert into BOOKINDEX (ID, PATHHASH, ") + kColumns +
            QStringLiteral(") values (next value for GEN_BOOKINDEX_ID, :PATHHASH, :FOLDER, :RELPATH, :FILESIZE, "
                           ":FILETIME, :BOOKID, :TEXTHASH, :BOOKKEY, :KEYHASH, :DOCVERSION) matching (PATHHASH)"),
        &d_->transaction);
  TFbStatement& s = *d_->put;
  s.SetParam(QStringLiteral("PATHHASH"), PathHash(b.Path()));
  s.SetParam(QStringLiteral("FOLDER"), b.Folder);
  s.SetParam(QStringLiteral("RELPATH"), b.RelPath);
  s.SetParam(QStringLiteral("FILESIZE"), b.FileSize);
  s.SetParam(QStringLiteral("FILETIME"), b.FileTimeNs);
  s.SetParam(QStringLiteral("BOOKID"), TextOrNull(b.Print.Id, kIdChars));
  s.SetParam(QStringLiteral("TEXTHASH"), TextOrNull(b.Print.TextDigest));
  s.SetParam(QStringLiteral("BOOKKEY"), TextOrNull(b.Print.Key, kKeyChars));
  s.SetParam(QStringLiteral("KEYHASH"), TextOrNull(b.Print.KeyDigest));
  s.SetParam(QStringLiteral("DOCVERSION"), TextOrNull(b.Print.Version, 50));
  // Until Commit, this change is seen only in this transaction.
  s.Execute(d_->transaction);
}

void TBookIndex::Remove(const QString& path) {
  if (!d_->remove)
    d_->remove = std::make_unique<TFbStatement>(
        d_->connection, QStringLiteral("delete from BOOKINDEX where PATHHASH = :PATHHASH"), &d_->transaction);
  d_->remove->SetParam(QStringLiteral("PATHHASH"), PathHash(path));
  d_->remove->Execute(d_->transaction);
}

// The commit keeps the transaction context, so the prepared statements stay usable for the next
// group of changes.
void TBookIndex::Commit() { d_->transaction.CommitRetaining(); }

}  // namespace shelvix
