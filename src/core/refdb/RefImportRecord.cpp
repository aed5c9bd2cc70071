/*
 * Turns the flat field list of one imported record into a checked insert or update of a reference
 * table, inside a savepoint so that a refused record leaves nothing behind. TImportFields holds
 * names and values in reading order, with author links between S and E marker fields; IndexOf
 * skips link contents and Links gathers them. TRefRecordImport is set up per table by BeginTable,
 * which reads the column rules and a digest of every stored key. ImportRecord then converts older
 * layouts, converts each value against its column, updates or appends the record, writes series
 * links, and logs its notes only after the savepoint is released.
 */
#include "refdb/RefImportRecord.h"

#include "base/RunLog.h"
#include "base/UserInterface.h"
#include "db/DatabaseError.h"
#include "model/AuthorName.h"
#include "refdb/DataModule.h"
#include "refdb/RefTables.h"

namespace shelvix {

namespace {

const QString kNameIndex = QStringLiteral("NAMEINDEX");
const QString kLang = QStringLiteral("LANG");
const QString kForAll = QStringLiteral("FORALL");
const QString kId = QStringLiteral("ID");
const QString kAuthor = QStringLiteral("AUTHOR");  // the linked author of a series in older files
const QString kTargName = QStringLiteral("TARGNAME");
const QString kNameData = QStringLiteral("NAMEDATA");
const QString kNOptions = QStringLiteral("NOPTIONS");
const QString kStart = QStringLiteral("S");
const QString kEnd = QStringLiteral("E");
const QString kCrLf = QStringLiteral("\r\n");

// The normal form of an author's name index: split into its parts and joined again.
QString NormalNameIndex(const QString& index) { return GetNameIndexFromAu(NameIndex2Author(index)); }

// The digest of a record's key as the engine compares keys, loosely: trailing blanks
// and letter case do not count, so that keys the engine finds equal have equal digests.
size_t KeyDigest(const QVariantList& values) {
  QString text;
  for (const QVariant& v : values) {
    // A NULL becomes a control character, so it differs from an empty text, and each value is
    // closed by a unit separator, so ("ab","c") and ("a","bc") give different texts.
    if (!v.isValid() || v.isNull()) {
      text += QChar(1);
    } else {
      QString value = v.toString();
      while (!value.isEmpty() && value.back().isSpace()) value.chop(1);
      text += value.toCaseFolded();
    }
    text += QChar(0x1F);
  }
  // Different digests mean different key texts, but equal digests prove nothing: WriteRecord still
  // locates the record after a match.
  return qHash(text);
}

// Built the same way for the stored and the imported link, so that the two compare as text.
QString LinkText(const QString& targName, const QString& nameData, const QString& nOptions) {
  return QStringLiteral("TargName:") + targName + QStringLiteral("; NameData") + nameData +
         QStringLiteral("; NOptions") + nOptions;
}

}  // namespace

// ---- fields of a record ----

void TImportFields::Clear() {
  FldDesc.clear();
  FldData.clear();
}

void TImportFields::Append(const QString& name, const QString& value) {
  FldDesc << name;
  FldData << value;
}

int TImportFields::IndexOf(const QString& name) const {
  bool inLink = false;
  for (int i = 0; i < Count(); ++i) {
    // An S marker opens a link and an E marker closes it; names inside a link are passed over, so
    // a series field is not confused with a link field of the same name.
    if (FldDesc[i] == kAuthorRec) inLink = FldData[i] == kStart;
    else if (!inLink && FldDesc[i] == name) return i;
  }
  return -1;
}

QString TImportFields::Value(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? QString() : FldData[i];
}

void TImportFields::Set(const QString& name, const QString& value) {
  const int i = IndexOf(name);
  // Replaces the first field of that name outside any link, or appends a new one at the end, after
  // any links.
  if (i < 0) Append(name, value);
  else FldData[i] = value;
}

QList<QHash<QString, QString>> TImportFields::Links() const {
  QList<QHash<QString, QString>> links;
  bool inLink = false;
  for (int i = 0; i < Count(); ++i) {
    if (FldDesc[i] == kAuthorRec) {
      inLink = FldData[i] == kStart;
      if (inLink) links.append(QHash<QString, QString>());
    } else if (inLink && !links.last().contains(FldDesc[i])) {
      links.last().insert(FldDesc[i], FldData[i]);
    }
  }
  return links;
}

// ---- one record ----

struct TRefRecordImport::TRecordValues {
  // Only the fields kept by Convert, so a not-given number or boolean is missing here and stays
  // untouched in the database.
  QList<QPair<QString, TRefConverted>> Fields;  // given fields the table has, in column order

  const TRefConverted* Find(const QString& name) const {
    for (const auto& f : Fields)
      if (f.first == name) return &f.second;
    return nullptr;
  }
};

TRefRecordImport::TRefRecordImport(TDataModule1& dm, TUserInterface& ui, TRunLog& log, int ImpOver)
    : dm_(dm),
      ui_(ui),
      log_(log),
      ImpOver_(ImpOver),
      savepoint_(dm.pFIBDatabase1),
      release_(dm.pFIBDatabase1),
      rollback_(dm.pFIBDatabase1),
      authorLang_(dm.pFIBDatabase1) {
  // All three statements share one savepoint name: each record sets it, and a release or rollback
  // ends it before the next record.
  savepoint_.SetSql(QStringLiteral("SAVEPOINT SHX_IMPORT_RECORD"));
  release_.SetSql(QStringLiteral("RELEASE SAVEPOINT SHX_IMPORT_RECORD ONLY"));
  rollback_.SetSql(QStringLiteral("ROLLBACK TO SAVEPOINT SHX_IMPORT_RECORD"));
  // Two rows are enough to tell one author from several.
  authorLang_.SetSql(QStringLiteral("select first 2 LANG from AUTHORS where NAMEINDEX = :NI"));
}

void TRefRecordImport::BeginTable(const TRefTable& table) {
  table_ = &table;
  ds_ = &RefDataSet(dm_, table);
  columns_ = TRefColumns::Read(dm_.pFIBDatabase1, table.Table);
  // The table's name and key columns come from the program's own table list.
  storedKeys_.clear();
  TFbQuery keys(dm_.pFIBDatabase1);
  keys.SetSql(QStringLiteral("select ") + table.Keys.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
              table.Table);
  for (keys.ExecQuery(); !keys.Eof(); keys.Next()) {
    QVariantList values;
    for (int i = 0; i < table.Keys.size(); ++i) values << keys.Field(i);
    storedKeys_.insert(KeyDigest(values));
  }
  keys.Close();
  if (table.Bit == rtSeries) {
    linkColumns_ = TRefColumns::Read(dm_.pFIBDatabase1, QStringLiteral("SERIES_AUTHOR"));
    authorColumns_ = TRefColumns::Read(dm_.pFIBDatabase1, QStringLiteral("AUTHORS"));
  }
}

QString TRefRecordImport::KeyText(const TImportFields& fields) const {
  QStringList keys;
  for (const QString& k : table_->Keys) keys << fields.Value(k);
  return keys.join(QLatin1Char(';'));
}

void TRefRecordImport::LogSkipped(const TImportFields& fields, const QString& reason) {
  log_.WriteLogStr(QStringLiteral("Пропущена запись ") + RefLogText(KeyText(fields)) + QStringLiteral(": ") + reason,
                   1);
}

TImportResult TRefRecordImport::ImportRecord(TImportFields& fields) {
  if (table_->Bit == rtExclusions) return ImportExclusion(fields);
  ConvertOlderLayout(fields);
  // A record that lacks any key field is dropped without a log line.
  for (const QString& key : table_->Keys)
    if (!fields.Has(key)) return irNothing;
  TRecordValues values;
  if (!Convert(fields, values)) return irNothing;
  return WriteRecord(fields, values);
}

// ---- older layouts ----

void TRefRecordImport::ConvertOlderLayout(TImportFields& fields) {
  // A record that has LANG, or has no NAMEINDEX, is already in the current layout.
  if (fields.Has(kLang) || !fields.Has(kNameIndex)) return;
  if (table_->Bit == rtAuthors) ConvertOlderAuthor(fields);
  else if (table_->Bit == rtSeries) ConvertOlderSeries(fields);
}

// The language stood behind the name as "?" and a two-letter code.
void TRefRecordImport::ConvertOlderAuthor(TImportFields& fields) {
  const QString v = fields.Value(kNameIndex);
  // A NAMEINDEX ending in "?en" gives LANG "en" and the text before the "?" as the normalised
  // index; without the "?" the language is "0".
  if (v.size() >= 3 && v[v.size() - 3] == QLatin1Char('?')) {
    fields.Set(kLang, v.right(2));
    fields.Set(kNameIndex, NormalNameIndex(v.chopped(3)));
  } else {
    fields.Set(kLang, QStringLiteral("0"));
    fields.Set(kNameIndex, NormalNameIndex(v));
  }
}

// A series held for all authors had a plain name; one held for an author had the name,
// ";" and the author's name index.
void TRefRecordImport::ConvertOlderSeries(TImportFields& fields) {
  const QString v = fields.Value(kNameIndex);
  // Fewer than three ";" mean a plain series name held for all authors. Otherwise the part before
  // the first ";" is the series name and the rest the author's index: "S;A;B;C" gives series "S"
  // and author index "A;B;C" before normalising.
  if (v.count(QLatin1Char(';')) < 3) {
    fields.Set(kForAll, QStringLiteral("True"));
    fields.Set(kLang, QStringLiteral("0"));
    return;
  }
  const qsizetype separator = v.indexOf(QLatin1Char(';'));
  const QString author = NormalNameIndex(v.mid(separator + 1));
  fields.Set(kNameIndex, v.left(separator));
  fields.Set(kAuthor, author);
  fields.Set(kLang, OlderSeriesLang(author));
}

// Files that also carry the series field USESPECIAL take the language of the one author
// stored under that name index; otherwise, and when there is not exactly one, "0".
QString TRefRecordImport::OlderSeriesLang(const QString& authorIndex) {
  const TRefColumn* column = authorColumns_.Find(kNameIndex);
  // A name index longer than its column can never be stored, so no query is made.
  if (dm_.SeriesImportVersion != 2 || (column && column->Length >= 0 && authorIndex.size() > column->Length))
    return QStringLiteral("0");
  authorLang_.SetParam(QStringLiteral("NI"), authorIndex);
  authorLang_.ExecQuery();
  QString lang = QStringLiteral("0");
  if (!authorLang_.Eof()) {
    const QString first = authorLang_.FieldAsString(0);
    authorLang_.Next();
    // Only when exactly one row comes back is its language taken.
    if (authorLang_.Eof()) lang = first;
  }
  authorLang_.Close();
  return lang;
}

// ---- checking and writing ----

bool TRefRecordImport::Convert(const TImportFields& fields, TRecordValues& values) {
  // Columns follow the table's list order; a column the database does not have, or the record does
  // not give, is left out.
  for (const QString& name : table_->Columns) {
    const TRefColumn* column = columns_.Find(name);
    if (!column || !fields.Has(name)) continue;
    TRefConverted converted = TRefColumns::Convert(*column, fields.Value(name));
    // The first value that does not fit skips the whole record, with its reason logged.
    if (!converted.Ok()) {
      LogSkipped(fields, converted.Problem);
      return false;
    }
    // A not-given empty number or boolean is left out, so the column keeps its stored or default
    // value.
    if (converted.Given) values.Fields.append({name, std::move(converted)});
  }
  return true;
}

TImportResult TRefRecordImport::WriteRecord(TImportFields& fields, const TRecordValues& values) {
  QVariantList keyValues;
  for (const QString& key : table_->Keys) {
    const TRefConverted* value = values.Find(key);
    // A key with no converted value is looked up and hashed as NULL.
    keyValues << (value ? value->Value : QVariant());
  }
  // Everything this record writes, series links included, lies after the savepoint.
  savepoint_.ExecQuery();
  notes_.clear();
  try {
    const size_t digest = KeyDigest(keyValues);
    // The digest decides first: a key not among the stored digests is appended at once, while a
    // matching digest still needs the locate, which also places the cursor for UpdateRecord; a
    // failed locate appends.
    TImportResult result = storedKeys_.contains(digest) && ds_->Locate(table_->Keys, keyValues)
                               ? UpdateRecord(values, KeyText(fields))
                               : AppendRecord(values);
    // A series whose own fields were unchanged still counts as updated when a link was written.
    if (table_->Bit == rtSeries && WriteSeriesLinks(fields) && result == irNothing) result = irUpdated;
    release_.ExecQuery();
    // An appended key joins the digests, so a second record with the same key later in the file
    // updates instead of appending again.
    if (result == irAdded) storedKeys_.insert(digest);
    // Notes are written only after the release, so a record that is taken back leaves no lines
    // besides its skip reason.
    for (const auto& [text, level] : notes_) log_.WriteLogStr(text, level);
    return result;
  } catch (const TDatabaseError& e) {
    UndoRecord(e, fields);  // none of it stays, nor its notes
    return irNothing;
  }
}

void TRefRecordImport::UndoRecord(const TDatabaseError& e, const TImportFields& fields) {
  // Pending edits on both datasets are cancelled before rolling back to the savepoint.
  ds_->Cancel();
  dm_.tblSerAuthors.Cancel();
  if (e.IsEngineFailure()) {
    // Not a refusal of this record: the engine cannot go on (I/O, a lost connection, a
    // full disk). What the record wrote is taken back if the engine still can, and the
    // import ends.
    try {
      rollback_.ExecQuery();
    } catch (const TDatabaseError&) {
    }
    // Rethrown so the record import stops and the failure travels up to end the whole import.
    throw e;
  }
  rollback_.ExecQuery();
  // A refused record is undone and logged with the engine text collapsed to one line; the import
  // goes on.
  LogSkipped(fields, e.EngineText().simplified());
}

void TRefRecordImport::Note(const QString& text, int level) { notes_.append({text, level}); }

// The linked author: exactly this name index and language. An exact locate on the
// authors' dataset; the cursor placement that LocateAuthor adds for the editor's
// proposals is not needed here, and its neighbour query made link lookups slow on
// large tables inside the import's transaction.
int TRefRecordImport::FindAuthor(const QString& nameindex, const QString& lang) {
  for (const auto& [column, text] : {std::pair{kNameIndex, nameindex}, std::pair{kLang, lang}}) {
    const TRefColumn* c = authorColumns_.Find(column);
    // A value longer than its column is stored nowhere, so the locate is skipped.
    if (c && c->Length >= 0 && text.size() > c->Length) return -1;  // stored nowhere
  }
  TFbDataSet& authors = dm_.tblAuthors;
  return authors.Locate({kNameIndex, kLang}, {nameindex, lang}) ? static_cast<int>(authors.AsInteger(kId)) : -1;
}

TImportResult TRefRecordImport::UpdateRecord(const TRecordValues& values, const QString& keys) {
  QString stored;
  QString imported;
  for (const auto& [name, value] : values.Fields) {
    const QString current = RefValueText(ds_->Value(name));
    // Values compare in their text form, so a stored 5 and an imported "5" count as equal.
    if (current == value.Text) continue;
    stored += QLatin1Char('[') + name + QLatin1Char(']') + current + QLatin1Char(' ');
    imported += QLatin1Char('[') + name + QLatin1Char(']') + value.Text + QLatin1Char(' ');
  }
  // No difference, or a replace that is refused, leaves the record untouched.
  if (stored.isEmpty() || !Replace(keys, stored, imported)) return irNothing;
  ds_->Edit();
  // Every given field is written, not only the changed ones.
  for (const auto& [name, value] : values.Fields) ds_->SetValue(name, value.Value);
  ds_->Post();
  Note(QStringLiteral("Обновлено ") + keys + QStringLiteral(" - ") + stored + QStringLiteral("на ") + imported);
  return irUpdated;
}

TImportResult TRefRecordImport::AppendRecord(const TRecordValues& values) {
  ds_->Append();
  for (const auto& [name, value] : values.Fields) ds_->SetValue(name, value.Value);
  ds_->Post();
  return irAdded;
}

bool TRefRecordImport::Replace(const QString& keys, const QString& stored, const QString& imported) {
  // Conflict mode 1 always replaces, mode 2 asks the person about each record, and any other mode
  // keeps the stored data.
  switch (ImpOver_) {
    case 1: return true;
    case 2:
      return ui_.AskYesNo(QStringLiteral("Данные в справочнике для  ") + keys + kCrLf + stored + kCrLf +
                          QStringLiteral("Данные импорта") + kCrLf + imported + kCrLf + QStringLiteral("Заменить?"));
    default: return false;
  }
}

// ---- series links ----

bool TRefRecordImport::WriteSeriesLinks(const TImportFields& fields) {
  // The series is read from the dataset's current row, the one just updated or appended.
  const int sid = static_cast<int>(ds_->AsInteger(kId));
  const QString name = ds_->AsString(kNameIndex);
  const QString lang = ds_->AsString(kLang);
  bool written = false;
  // An older-layout record names its author in AUTHOR; newer records list links, and a link with
  // an empty author name is passed over.
  if (fields.Has(kAuthor)) written = WriteOlderLayoutLink(fields.Value(kAuthor), sid, name, lang);
  for (const QHash<QString, QString>& link : fields.Links())
    if (!link.value(kAuthorName).isEmpty() && WriteLink(link, sid, name, lang)) written = true;
  return written;
}

bool TRefRecordImport::WriteOlderLayoutLink(const QString& author, int sid, const QString& seriesName,
                                            const QString& lang) {
  // The older layout has no link fields of its own, so the series' NOPTIONS and NAMEDATA go to the
  // link, with no target name.
  const int noptions = static_cast<int>(ds_->AsInteger(kNOptions));
  const QString namedata = ds_->AsString(kNameData);
  const int aid = FindAuthor(author, lang);
  if (aid < 0) {
    Note(QStringLiteral("Серия ") + seriesName + QStringLiteral(" : не найден автор ") + RefLogText(author) +
             QStringLiteral(" для языка ") + lang,
         1);
    return false;
  }
  dm_.SerAutLinkAdd(sid, aid, noptions, QString(), namedata);
  return true;
}

bool TRefRecordImport::WriteLink(const QHash<QString, QString>& link, int sid, const QString& seriesName,
                                 const QString& seriesLang) {
  const QString author = link.value(kAuthorName);
  // A link without its own language takes the series' language, since the export writes it only
  // when the two differ.
  const QString lang = link.contains(kAuthorLang) ? link.value(kAuthorLang) : seriesLang;
  const int aid = FindAuthor(author, lang);
  if (aid < 0) {
    Note(QStringLiteral("Серия ") + seriesName + QStringLiteral(" : не найден автор ") + RefLogText(author) +
             QStringLiteral(" для языка ") + RefLogText(lang),
         1);
    return false;
  }
  // Only the two text fields are checked against the link table's widths; a column missing from
  // the rules is taken as fitting.
  for (const QString& column : {kTargName, kNameData}) {
    const TRefColumn* c = linkColumns_.Find(column);
    const TRefConverted converted = c ? TRefColumns::Convert(*c, link.value(column)) : TRefConverted{};
    if (!converted.Ok()) {
      Note(QStringLiteral("Серия ") + seriesName + QStringLiteral(" : пропущена связь с автором ") +
               RefLogText(author) + QStringLiteral(": ") + converted.Problem,
           1);
      return false;
    }
  }
  bool isNumber = false;
  // A NOPTIONS value that is empty or not a decimal integer becomes 0.
  int noptions = link.value(kNOptions).trimmed().toInt(&isNumber);
  if (!isNumber) noptions = 0;
  const QString targname = link.value(kTargName);
  const QString namedata = link.value(kNameData);
  // A new link is added at once; an existing one is compared in text form and passed to
  // SerAutLinkAdd again only after Replace agrees.
  const std::optional<TDataModule1::TSerAuthorLink> existing = dm_.FindSerAuthorLink(sid, aid);
  if (!existing) {
    dm_.SerAutLinkAdd(sid, aid, noptions, targname, namedata);
    return true;
  }
  const QString stored = LinkText(RefValueText(existing->TargName), RefValueText(existing->NameData),
                                  RefValueText(existing->NOptions));
  const QString imported = LinkText(targname, namedata, QString::number(noptions));
  if (stored == imported || !Replace(seriesName, stored, imported)) return false;
  dm_.SerAutLinkAdd(sid, aid, noptions, targname, namedata);
  Note(QStringLiteral("Обновлено ") + seriesName + QStringLiteral(" - ") + stored + QStringLiteral(" на ") + imported);
  return true;
}

// ---- exception words ----

TImportResult TRefRecordImport::ImportExclusion(const TImportFields& fields) {
  // Exception words need LANG and WORDFORM, and the result is only added or nothing.
  if (!fields.Has(kLang) || !fields.Has(QStringLiteral("WORDFORM"))) return irNothing;
  TRecordValues values;
  // Convert only checks the values here; AppendExclusion is given the raw texts.
  if (!Convert(fields, values)) return irNothing;
  savepoint_.ExecQuery();
  try {
    const bool added = dm_.AppendExclusion(fields.Value(QStringLiteral("WORDFORM")), fields.Value(kLang));
    release_.ExecQuery();
    return added ? irAdded : irNothing;
  } catch (const TDatabaseError& e) {
    UndoRecord(e, fields);
    return irNothing;
  }
}

}  // namespace shelvix
