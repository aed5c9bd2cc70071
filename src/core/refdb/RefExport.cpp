// Export of the reference tables into an XML file: root "shelvix", one element per
// selected table, one "data" element per record with one element per column, series with
// their author links. The file is written under a temporary name and renamed when it is
// complete, so an export that fails or is stopped leaves an earlier file as it was.

#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/UserInterface.h"
#include "db/DatabaseError.h"
#include "refdb/DataModule.h"
#include "refdb/RefTables.h"
#include "text/Util.h"

#include <QSaveFile>
#include <QXmlStreamWriter>
#include <cerrno>

namespace shelvix {

namespace {

constexpr int kFlushEvery = 1000;

// A character XML 1.0 allows in text (surrogate pairs are checked by the caller).
bool IsXmlChar(char16_t c) { return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF); }

class TExportError : public std::runtime_error {
 public:
  explicit TExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TRefExportWriter {
 public:
  TRefExportWriter(TDataModule1& dm, TUserInterface& ui, TRunLog& log, QSaveFile& file)
      : dm_(dm), ui_(ui), log_(log), file_(file), w_(&file) {
    w_.setAutoFormatting(true);
    w_.setAutoFormattingIndent(2);
  }

  void Begin() {
    // The writer's own declaration names the encoding in upper case; the file's is ours.
    file_.write("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>");
    w_.writeStartElement(QStringLiteral("shelvix"));
  }

  // Writes one table; false when the stop flag ended it.
  bool WriteTable(const TRefTable& table) {
    w_.writeStartElement(table.Element);
    const bool complete = table.Bit == rtSeries ? WriteSeries(table) : WriteRecords(table);
    w_.writeEndElement();
    Check();
    return complete;
  }

  void End() {
    w_.writeEndElement();
    w_.writeEndDocument();
    Check();
  }

 private:
  QString OrderBy(const TRefTable& table, const QString& alias = QString()) const {
    QStringList order;
    for (const QString& field : RefDataSet(dm_, table).Def().OrderBy) order << alias + field;
    return order.join(QStringLiteral(", "));
  }

  bool WriteRecords(const TRefTable& table) {
    TFbQuery q(dm_.pFIBDatabase1);
    q.SetSql(QStringLiteral("select ") + table.Columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
             table.Table + QStringLiteral(" order by ") + OrderBy(table));
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
      w_.writeStartElement(QStringLiteral("data"));
      WriteColumns(table, q, 0);
      w_.writeEndElement();
      if (!AfterRecord()) return false;
    }
    return true;
  }

  // Series in their order, each followed by its links in the order of their authors'
  // name index and language, so two databases with the same data write the same file
  // whatever IDs their records got. A link to an author that is gone names nobody and
  // could never be imported, so it is left out. The series are walked along their index
  // and the links fetched per series: no sort over the whole table.
  bool WriteSeries(const TRefTable& table) {
    TFbQuery q(dm_.pFIBDatabase1);
    q.SetSql(QStringLiteral("select ID, ") + table.Columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
             table.Table + QStringLiteral(" order by ") + OrderBy(table));
    TFbQuery links(dm_.pFIBDatabase1);
    QStringList linkColumns{QStringLiteral("A.NAMEINDEX"), QStringLiteral("A.LANG")};
    for (const QString& c : RefLinkColumns()) linkColumns << QStringLiteral("SA.") + c;
    links.SetSql(QStringLiteral("select ") + linkColumns.join(QStringLiteral(", ")) +
                 QStringLiteral(" from SERIES_AUTHOR SA join AUTHORS A on A.ID = SA.AUTHOR_ID"
                                " where SA.SERIES_ID = :SERIES_ID order by A.NAMEINDEX, A.LANG"));
    const int langColumn = 1 + static_cast<int>(table.Columns.indexOf(QStringLiteral("LANG")));
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
      w_.writeStartElement(QStringLiteral("data"));
      WriteColumns(table, q, 1);
      links.SetParam(QStringLiteral("SERIES_ID"), q.Field(0));
      links.ExecQuery();
      for (; !links.Eof(); links.Next()) WriteLink(links, RefValueText(q.Field(langColumn)));
      links.Close();
      w_.writeEndElement();
      if (!AfterRecord()) return false;
    }
    return true;
  }

  void WriteColumns(const TRefTable& table, const TFbQuery& q, int first) {
    record_.clear();
    for (const QString& key : table.Keys)
      record_ << RefValueText(q.Field(first + static_cast<int>(table.Columns.indexOf(key))));
    for (int i = 0; i < table.Columns.size(); ++i) WriteValue(table.Columns[i], RefValueText(q.Field(first + i)));
  }

  // AUTHORNAME, the author's language when it is not the series' one, TARGNAME, NAMEDATA
  // and NOPTIONS, each only when not empty.
  void WriteLink(const TFbQuery& q, const QString& seriesLang) {
    w_.writeStartElement(kAuthorRec);
    const QString name = RefValueText(q.Field(0));
    const QString lang = RefValueText(q.Field(1));
    if (!name.isEmpty()) WriteValue(kAuthorName, name);
    if (lang != seriesLang) WriteValue(kAuthorLang, lang);
    for (int i = 0; i < RefLinkColumns().size(); ++i) {
      const QString text = RefValueText(q.Field(2 + i));
      if (!text.isEmpty()) WriteValue(RefLinkColumns()[i], text);
    }
    w_.writeEndElement();
  }

  // A value as text. A carriage return is written as a character reference, so that it
  // survives the line-end normalisation of a reader; characters XML cannot carry at all
  // are left out, with a warning line.
  void WriteValue(const QString& name, const QString& text) {
    w_.writeStartElement(name);
    QString run;
    bool dropped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        run += c;
        run += text[++i];
      } else if (c == QLatin1Char('\r')) {
        w_.writeCharacters(run);
        run.clear();
        w_.writeEntityReference(QStringLiteral("#13"));
      } else if (c.isSurrogate() || !IsXmlChar(c.unicode())) {
        dropped = true;
      } else {
        run += c;
      }
    }
    if (!run.isEmpty()) w_.writeCharacters(run);
    w_.writeEndElement();
    if (dropped)
      log_.WriteLogStr(QStringLiteral("Из поля ") + name + QStringLiteral(" записи ") +
                           RefLogText(record_.join(QLatin1Char(';'))) +
                           QStringLiteral(" удалены символы, недопустимые в XML"),
                       1);
  }

  // After each record: flush now and then, let the window breathe, look at the stop flag.
  bool AfterRecord() {
    if (++count_ % kFlushEvery == 0) {
      Check();
      file_.flush();
    }
    ui_.ProcessMessages();
    return !dm_.stopping;
  }

  // A write that failed is tried once more, so its reason is the system's latest word.
  void Check() {
    if (!w_.hasError() && file_.error() == QFileDevice::NoError) return;
    errno = 0;
    file_.flush();
    throw TExportError(FileErrorText(file_));
  }

  TDataModule1& dm_;
  TUserInterface& ui_;
  TRunLog& log_;
  QSaveFile& file_;
  QXmlStreamWriter w_;
  QStringList record_;  // key values of the record being written, for warnings
  qint64 count_ = 0;
};

}  // namespace

bool TDataModule1::ExportData(const QString& FName, int ExpMode) {
  if ((ExpMode & kAllRefTables) == 0) return false;
  try {
    // Only a regular file is replaced: a pipe or device named as the target stays as it is.
    if (const QString kind = WhyNotRegularFile(FName); !kind.isEmpty())
      throw TExportError(QStringLiteral("не могу создать файл ") + FName + QStringLiteral(": ") + kind);
    QSaveFile file(FName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
      throw TExportError(QStringLiteral("не могу создать файл ") + FName + QStringLiteral(": ") + FileErrorText(file));
    TRefExportWriter writer(*this, ui_, log_, file);
    writer.Begin();
    for (const TRefTable& table : RefTables()) {
      if ((ExpMode & table.Bit) == 0) continue;
      if (stopping || !writer.WriteTable(table)) return false;  // the unfinished file is dropped
    }
    writer.End();
    errno = 0;
    // QSaveFile::commit does not look at the flush of its buffer: checked here, or a full
    // disk would leave a cut file in place of the export.
    if (!file.flush() || !file.commit())
      throw TExportError(QStringLiteral("не могу записать файл ") + FName + QStringLiteral(": ") + FileErrorText(file));
    return true;
  } catch (const TDatabaseError& e) {
    ui_.ShowMessage(TMessageKind::Error, QStringLiteral("Ошибка экспорта! ") + e.EngineText());
  } catch (const std::exception& e) {
    ui_.ShowMessage(TMessageKind::Error, QStringLiteral("Ошибка экспорта! ") + QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace shelvix
