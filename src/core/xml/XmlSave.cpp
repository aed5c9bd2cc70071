#include "xml/XmlSave.h"

#include "base/NewFile.h"
#include "text/Util.h"

#include "xml/XmlSerializer.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace shelvix {
namespace {

// Where QSaveFile would write fn: symbolic links followed to their final target.
QString FollowLinks(const QString& fn) {
  QFileInfo info(fn);
  for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
  return info.isSymLink() ? fn : info.filePath();
}

QString Temporary(const QString& target) {
  return target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

}  // namespace

TReplacingFile::TReplacingFile(const QString& fn, TSaveSync sync) : fn_(fn), sync_(sync) {}

TReplacingFile::~TReplacingFile() {
  file_.reset();
  newFile_.reset();  // a QSaveFile not committed drops its file
  if (!committed_ && !temporary_.isEmpty()) ::unlink(QFile::encodeName(temporary_).constData());
}

void TReplacingFile::Fail(const QString& reason) const {
  throw TXmlWriteError(QStringLiteral("не могу записать %1: %2").arg(fn_, reason), reason);
}

void TReplacingFile::Open() {
  // A new name gets an unnamed file, synced by its observer or before it is named.
  if ((sync_ == TSaveSync::NoSync || CurrentOutputObserver()) && !QFileInfo(fn_).isSymLink() &&
      !QFileInfo::exists(fn_)) {
    newFile_ = std::make_unique<TNewFile>();
    QString why;
    if (!newFile_->Open(fn_, &why)) Fail(why);
    auto file = std::make_unique<QFile>();
    if (!file->open(newFile_->Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) Fail(file->errorString());
    file_ = std::move(file);
    errno = 0;
    return;
  }
  if (sync_ == TSaveSync::Durable) {
    auto save = std::make_unique<QSaveFile>(fn_);
    errno = 0;
    if (!save->open(QIODevice::WriteOnly)) Fail(FileErrorText(*save));
    file_ = std::move(save);
    errno = 0;  // a failed write leaves its reason here for Commit
    return;
  }
  OpenTemporary();
}

// QSaveFile always syncs; without sync the temporary file is made here, with the
// permissions QSaveFile would give the result.
void TReplacingFile::OpenTemporary() {
  target_ = FollowLinks(fn_);
  struct stat existing {};
  const bool exists = ::stat(QFile::encodeName(target_).constData(), &existing) == 0;
  if (exists && !QFileInfo(target_).isWritable()) Fail(qt_error_string(EACCES));
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary_ = Temporary(target_);
    fd = ::open(QFile::encodeName(temporary_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      const int error = errno;
      temporary_.clear();
      Fail(qt_error_string(error));
    }
  }
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  auto file = std::make_unique<QFile>();
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(file->errorString());
  }
  file_ = std::move(file);
  errno = 0;  // a failed write leaves its reason here for Commit
}

void TReplacingFile::Write(const std::function<void(QIODevice&)>& writer) {
  try {
    writer(*file_);
  } catch (const TXmlWriteError& e) {
    Fail(e.Reason());
  }
}

void TReplacingFile::Commit() {
  if (file_->error() != QFileDevice::NoError) Fail(FileErrorText(*file_));
  if (auto* save = qobject_cast<QSaveFile*>(file_.get())) {
    // QSaveFile::commit does not look at the flush of its buffer: on a full disk it would
    // put an empty or cut file in place. The buffer is flushed and checked here.
    if (!save->flush()) Fail(FileErrorText(*save));
    if (!save->commit()) Fail(FileErrorText(*save));
  } else if (newFile_) {
    if (!file_->flush()) Fail(FileErrorText(*file_));
    file_->close();
    QString why;
    if (!newFile_->Link(&why)) Fail(why);
  } else {
    Rename();
  }
  committed_ = true;
}

void TReplacingFile::Rename() {
  if (!file_->flush()) Fail(FileErrorText(*file_));
  file_->close();
  if (file_->error() != QFileDevice::NoError) Fail(FileErrorText(*file_));
  if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
    Fail(qt_error_string(errno));
}

// ---------------------------------------------------------------------------------------
// Formatted save

namespace {

QByteArray LaidOutRoot(const TXmlDocument& doc, const QString& indent) {
  return doc.NodeXmlUtf8(doc.DocumentElement(), indent);
}

// The laid-out root read back with white space kept, so that the layout is what gets
// written; it carries the document's encoding.
TXmlDocument ReadBack(const TXmlDocument& doc, const QString& indent) {
  TXmlDocument formatted;
  formatted.SetPreserveWhiteSpace(true);
  formatted.SetNodeAutoIndent(false);
  formatted.LoadFromXml(LaidOutRoot(doc, indent));
  formatted.SetEncoding(doc.Encoding());
  return formatted;
}

void RequireRoot(const TXmlDocument& doc, const QString& fn) {
  if (!doc.DocumentElement()) throw TXmlError(QStringLiteral("не могу записать %1: документ пуст").arg(fn));
}

}  // namespace

namespace xmlsave {

void WriteFormattedDirect(const TXmlDocument& doc, const QString& fn, const QString& indent, TSaveSync sync) {
  RequireRoot(doc, fn);
  const QByteArray encoding = doc.Encoding().toUtf8();
  TXmlSerializer::RequireEncoding(encoding);
  TReplacingFile file(fn, sync);
  file.Open();
  file.Write([&](QIODevice& device) {
    TXmlSerializer::WriteFormatted(doc.Raw(), encoding, indent.toUtf8(), doc.NodeAutoIndent(), device);
  });
  file.Commit();
}

void WriteFormattedReparsed(const TXmlDocument& doc, const QString& fn, const QString& indent, TSaveSync sync) {
  RequireRoot(doc, fn);
  ReadBack(doc, indent).SaveToFile(fn, sync);
}

}  // namespace xmlsave

void SaveFormatted(TXmlDocument& doc, const QString& fn, const QString& indent, TSaveSync sync) {
  RequireRoot(doc, fn);
  // A document that may not read back as written takes the way through a fresh
  // document; a layout that does not parse is an error as it is, only the save falls back.
  std::optional<TXmlDocument> formatted;
  if (!doc.RoundTrips()) formatted = ReadBack(doc, indent);
  try {
    if (formatted) formatted->SaveToFile(fn, sync);
    else xmlsave::WriteFormattedDirect(doc, fn, indent, sync);
    return;
  } catch (const TXmlWriteError&) {
    throw;  // the file, not the layout, failed: a plain save would fail the same way
  } catch (const TXmlError&) {
  }
  const QString encoding = doc.Encoding();
  doc.LoadFromXml(LaidOutRoot(doc, indent));
  doc.SetEncoding(encoding);
  doc.SaveToFile(fn, sync);
}

void SaveBookDocument(TXmlDocument& doc, const QString& fn, bool format, const QString& indent, TSaveSync sync) {
  if (format) SaveFormatted(doc, fn, indent, sync);
  else doc.SaveToFile(fn, sync);
}

}  // namespace shelvix
