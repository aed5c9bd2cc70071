/*
 * Wraps one prepared statement of the Firebird client's interface API. The constructor parses
 * ":NAME" parameters (for the named style), prepares the text and records the output layout and
 * the upper-cased column aliases. Values are kept by upper-cased name until ClearParams; each
 * Execute or Open builds an input message typed after those values, reusing the last layout while
 * types and sizes match. A select opens a cursor that Fetch reads row by row through ReadRow; any
 * other statement runs once, and a row it returns is kept in singleton and handed out by the next
 * Fetch. TImpl owns the engine handles and closes or only releases them depending on whether the
 * attachment is still attached.
 */
#include "db/FbStatement.h"

#include "db/FbConnection.h"
#include "db/FbCore.h"
#include "db/SqlText.h"

#include <QElapsedTimer>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>
#include <optional>
#include <vector>

namespace shelvix {

namespace {

// Character set numbers compared with a slot's CharSet: octets are read and written as QByteArray,
// UTF-8 as QString.
constexpr unsigned kCharSetNone = 0;
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetUtf8 = 4;

// Offsets come from the engine's message layout; memcpy reads a value there without casting the
// buffer pointer to T.
template <typename T>
T ReadAt(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void WriteAt(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Keeps error contexts to one line: whitespace is collapsed and a 350-character statement shows
// its first 300 characters followed by "...".
QString Shorten(const QString& sql) {
  QString s = sql.simplified();
  return s.size() > 300 ? s.left(300) + QStringLiteral("...") : s;
}

// The layout of one column or parameter in a message buffer.
struct TSlot {
  unsigned Type = 0;
  int SubType = 0;
  int Scale = 0;
  unsigned Length = 0;
  unsigned CharSet = 0;
  // Offset and NullOffset are byte positions in the message buffer; the null indicator is a short,
  // nonzero on read meaning NULL, and -1 written for a NULL parameter.
  unsigned Offset = 0;
  unsigned NullOffset = 0;
};

// Copies each column's description once, so reading rows and writing parameters do not call into
// the metadata per value.
std::vector<TSlot> SlotsOf(Firebird::IMessageMetadata* meta, Firebird::ThrowStatusWrapper* st) {
  std::vector<TSlot> items;
  const unsigned n = meta->getCount(st);
  items.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    TSlot s;
    s.Type = meta->getType(st, i);
    s.SubType = meta->getSubType(st, i);
    s.Scale = meta->getScale(st, i);
    s.Length = meta->getLength(st, i);
    s.CharSet = meta->getCharSet(st, i);
    s.Offset = meta->getOffset(st, i);
    s.NullOffset = meta->getNullOffset(st, i);
    items.push_back(s);
  }
  return items;
}

// Releases an interface that has release().
template <typename T>
struct TRef {
  // Owns one reference: it is released on reset and on destruction, and copying is deleted so it
  // is released only once.
  T* p = nullptr;
  TRef() = default;
  explicit TRef(T* q) : p(q) {}
  ~TRef() { reset(); }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  // The held interface is released before the new one is taken, so reset() with no argument just
  // lets go.
  void reset(T* q = nullptr) {
    if (p) p->release();
    p = q;
  }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

struct TFbStatement::TImpl {
  TFbConnection& connection;
  // Held by shared pointer so that, after the connection detached, Valid and the destructor can
  // still see Attached is false.
  std::shared_ptr<TFbAttachment> attachment;
  TNamedSql named;
  Firebird::IStatement* statement = nullptr;
  TRef<Firebird::IMessageMetadata> inMeta;
  TRef<Firebird::IMessageMetadata> outMeta;
  std::vector<TSlot> outSlots;
  std::vector<unsigned char> outBuffer;
  QStringList columns;
  QHash<QString, QVariant> values;
  unsigned type = 0;
  Firebird::IResultSet* cursor = nullptr;
  Firebird::ITransaction* cursorTransaction = nullptr;
  // Set by ExecuteOnce when a non-select returns output columns; Fetch hands it out once and
  // clears it.
  std::optional<QVariantList> singleton;  // the row an executed statement returned

  explicit TImpl(TFbConnection& c) : connection(c) {}

  // The cursor goes before the statement; free() ends the statement on the server and releases the
  // interface when it succeeds, otherwise (or once detached) only the client object is released.
  ~TImpl() {
    CloseCursor();
    if (!statement) return;
    if (attachment && attachment->Attached) {
      TFbQuietStatus status;
      statement->free(status.Get());
      if (!status.Failed()) return;  // free released it
    }
    statement->release();
  }

  void CloseCursor() {
    if (!cursor) return;
    if (attachment && attachment->Attached) {
      TFbQuietStatus status;
      cursor->close(status.Get());
      // A close that failed did not release the cursor, so it is released here.
      if (status.Failed()) cursor->release();
    } else {
      cursor->release();  // the detach ended it; closing it now would reach freed engine state
    }
    cursor = nullptr;
    cursorTransaction = nullptr;
  }

  // How one parameter goes into the input message: type, character set and length; all
  // zero for a parameter sent as NULL in its described type.
  struct TInputField {
    unsigned Type = 0;
    unsigned CharSet = 0;
    unsigned Length = 0;
    // Compared as a whole vector against inputFields to decide whether the cached layout still
    // fits.
    bool operator==(const TInputField&) const = default;
  };
  // The input message of the last execution, used again while the parameters ask for the
  // same one: a statement executed for every record of an import builds it once.
  std::vector<TInputField> inputFields;
  TRef<Firebird::IMessageMetadata> inputMeta;
  std::vector<TSlot> inputSlots;
  unsigned inputLength = 0;

  // Room for a text of `bytes` bytes: rounded up, so that texts of about the same size
  // share one message layout.
  static unsigned TextRoom(qsizetype bytes) {
    // Rooms double from 32: 5 bytes get 32, 100 get 128, 16384 get 16384, while 20000 bytes get
    // exactly 20000.
    constexpr qsizetype kRounded = 16384;  // longer texts get exactly their length
    if (bytes > kRounded) return static_cast<unsigned>(bytes);
    unsigned room = 32;
    while (room < bytes) room *= 2;
    return room;
  }

  // Builds the input message: every parameter typed after its value. Returns its layout
  // (held here, valid until the next call), or null for a statement without parameters.
  Firebird::IMessageMetadata* BuildInput(Firebird::ThrowStatusWrapper* st, std::vector<unsigned char>& buffer,
                                         std::vector<QByteArray>& keep) {
    // named.Params holds a name once per occurrence, so a name used twice takes two positions,
    // matching the engine's count checked at preparation.
    const int n = static_cast<int>(named.Params.size());
    if (n == 0) return nullptr;
    std::vector<QVariant> vals(n);
    std::vector<TInputField> fields(n);
    for (int i = 0; i < n; ++i) {
      // A parameter never set reads as an invalid QVariant and is sent as NULL.
      const QVariant v = values.value(named.Params[i]);
      vals[i] = v;
      if (!v.isValid() || v.isNull()) continue;  // the described type, sent as NULL
      TInputField& f = fields[i];
      switch (v.metaType().id()) {
        case QMetaType::Bool:
          f = {SQL_BOOLEAN, 0, 1};
          break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
          // Every integer type goes out as a 64-bit integer, whatever the parameter's described
          // type.
          f = {SQL_INT64, 0, 8};
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          f = {SQL_DOUBLE, 0, 8};
          break;
        case QMetaType::QDate:
          f = {SQL_TYPE_DATE, 0, sizeof(ISC_DATE)};
          break;
        case QMetaType::QTime:
          f = {SQL_TYPE_TIME, 0, sizeof(ISC_TIME)};
          break;
        case QMetaType::QDateTime:
          f = {SQL_TIMESTAMP, 0, sizeof(ISC_TIMESTAMP)};
          break;
        case QMetaType::QByteArray:
          keep.push_back(v.toByteArray());
          f = {SQL_VARYING, kCharSetOctets, TextRoom(keep.back().size())};
          break;
        default:
          // Any other value, including QString, is sent as UTF-8 text.
          keep.push_back(v.toString().toUtf8());
          f = {SQL_VARYING, kCharSetUtf8, TextRoom(keep.back().size())};
          break;
      }
    }
    // The layout is rebuilt only when some parameter's type, character set or room differs; with
    // TextRoom's rounding, texts of 40 and 60 bytes both need 64, so a loop over records reuses
    // it.
    if (!inputMeta || fields != inputFields) {
      // The builder starts from the described input, so NULL parameters (left at zero) keep their
      // described types.
      TRef<Firebird::IMetadataBuilder> builder(inMeta->getBuilder(st));
      for (int i = 0; i < n; ++i) {
        const TInputField& f = fields[i];
        if (f.Type == 0) continue;
        builder->setType(st, i, f.Type);
        builder->setSubType(st, i, 0);
        builder->setScale(st, i, 0);
        builder->setCharSet(st, i, f.CharSet);
        builder->setLength(st, i, f.Length);
      }
      inputMeta.reset(builder->getMetadata(st));
      inputSlots = SlotsOf(inputMeta.p, st);
      inputLength = inputMeta->getMessageLength(st);
      inputFields = std::move(fields);
    }
    Firebird::IMessageMetadata* meta = inputMeta.p;
    const std::vector<TSlot>& items = inputSlots;
    // Zeroed on every call so no bytes of an earlier execution remain.
    buffer.assign(inputLength, 0);
    // keep got one entry per non-null text or byte value, in parameter order, so the varying slots
    // take them back in the same order.
    size_t kept = 0;
    for (int i = 0; i < n; ++i) {
      const TSlot& s = items[i];
      unsigned char* p = buffer.data() + s.Offset;
      const QVariant& v = vals[i];
      if (!v.isValid() || v.isNull()) {
        WriteAt<short>(buffer.data() + s.NullOffset, -1);
        continue;
      }
      WriteAt<short>(buffer.data() + s.NullOffset, 0);
      switch (s.Type) {
        case SQL_BOOLEAN: WriteAt<FB_BOOLEAN>(p, v.toBool() ? FB_TRUE : FB_FALSE); break;
        case SQL_INT64: WriteAt<ISC_INT64>(p, v.toLongLong()); break;
        case SQL_DOUBLE: WriteAt<double>(p, v.toDouble()); break;
        case SQL_TYPE_DATE: WriteAt<ISC_DATE>(p, EncodeDate(v.toDate())); break;
        case SQL_TYPE_TIME: WriteAt<ISC_TIME>(p, EncodeTime(v.toTime())); break;
        case SQL_TIMESTAMP: {
          const QDateTime dt = v.toDateTime();
          ISC_TIMESTAMP ts{EncodeDate(dt.date()), EncodeTime(dt.time())};
          WriteAt<ISC_TIMESTAMP>(p, ts);
          break;
        }
        case SQL_VARYING: {
          const QByteArray& bytes = keep[kept++];
          // A VARYING value is a two-byte length followed by the bytes; TextRoom made the room at
          // least that long.
          WriteAt<unsigned short>(p, static_cast<unsigned short>(bytes.size()));
          std::memcpy(p + sizeof(unsigned short), bytes.constData(), bytes.size());
          break;
        }
        default: break;
      }
    }
    return meta;
  }

  static ISC_DATE EncodeDate(const QDate& d) { return FbUtil()->encodeDate(d.year(), d.month(), d.day()); }
  // The engine's time fraction is a tenth of a millisecond, so 250 ms is sent as 2500.
  static ISC_TIME EncodeTime(const QTime& t) {
    return FbUtil()->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
  }

  // Opens the blob in cursorTransaction, which Open and ExecuteOnce set, and reads 16 KB segments
  // until the engine reports no more data; subtype 1 (text) becomes a UTF-8 QString, others stay
  // bytes.
  QVariant ReadBlob(Firebird::ThrowStatusWrapper* st, ISC_QUAD id, bool text) {
    Firebird::ITransaction* tra = cursorTransaction;
    Firebird::IBlob* blob = attachment->Handle->openBlob(st, tra, &id, 0, nullptr);
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
      unsigned got = 0;
      const int rc = blob->getSegment(st, sizeof chunk, chunk, &got);
      if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
      bytes.append(chunk, got);
    }
    blob->close(st);
    return text ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
  }

  QVariantList ReadRow(Firebird::ThrowStatusWrapper* st) {
    QVariantList row;
    row.reserve(static_cast<int>(outSlots.size()));
    const unsigned char* base = outBuffer.data();
    for (const TSlot& s : outSlots) {
      if (ReadAt<short>(base + s.NullOffset) != 0) {
        row << QVariant();
        continue;
      }
      const unsigned char* p = base + s.Offset;
      // A negative scale turns the stored integer into a double: raw 12345 with scale -2 is
      // divided by 10 twice, giving 123.45; scale 0 or above returns the raw integer.
      auto scaled = [&](qint64 raw) -> QVariant {
        if (s.Scale >= 0) return raw;
        double v = static_cast<double>(raw);
        for (int k = 0; k < -s.Scale; ++k) v /= 10.0;
        return v;
      };
      switch (s.Type) {
        case SQL_TEXT: {
          QByteArray bytes(reinterpret_cast<const char*>(p), static_cast<int>(s.Length));
          if (s.CharSet == kCharSetOctets) {
            row << bytes;
          } else {
            while (bytes.endsWith(' ')) bytes.chop(1);  // CHAR values come padded
            row << QString::fromUtf8(bytes);
          }
          break;
        }
        case SQL_VARYING: {
          const unsigned short len = ReadAt<unsigned short>(p);
          QByteArray bytes(reinterpret_cast<const char*>(p + sizeof(unsigned short)), len);
          if (s.CharSet == kCharSetOctets) row << bytes;
          else row << QString::fromUtf8(bytes);
          break;
        }
        // Unscaled SMALLINT and INTEGER come back as int, BIGINT always as qint64 or, when scaled,
        // double.
        case SQL_SHORT: row << (s.Scale >= 0 ? QVariant(int(ReadAt<short>(p))) : scaled(ReadAt<short>(p))); break;
        case SQL_LONG: row << (s.Scale >= 0 ? QVariant(int(ReadAt<ISC_LONG>(p))) : scaled(ReadAt<ISC_LONG>(p))); break;
        case SQL_INT64: row << scaled(ReadAt<ISC_INT64>(p)); break;
        case SQL_FLOAT: row << double(ReadAt<float>(p)); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: row << ReadAt<double>(p); break;
        case SQL_BOOLEAN: row << (ReadAt<FB_BOOLEAN>(p) != FB_FALSE); break;
        case SQL_TYPE_DATE: row << DecodeDate(ReadAt<ISC_DATE>(p)); break;
        case SQL_TYPE_TIME: row << DecodeTime(ReadAt<ISC_TIME>(p)); break;
        case SQL_TIMESTAMP: {
          const ISC_TIMESTAMP ts = ReadAt<ISC_TIMESTAMP>(p);
          row << QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time));
          break;
        }
        case SQL_BLOB: row << ReadBlob(st, ReadAt<ISC_QUAD>(p), s.SubType == 1); break;
        case SQL_NULL: row << QVariant(); break;
        // A column of any other type stops the whole row read with an error naming the type
        // number.
        default:
          throw TDatabaseError(QStringLiteral("reading a result of ") + Shorten(named.Sql),
                               QStringLiteral("column type %1 is not supported").arg(s.Type));
      }
    }
    return row;
  }

  static QDate DecodeDate(ISC_DATE d) {
    unsigned y = 0, m = 0, day = 0;
    FbUtil()->decodeDate(d, &y, &m, &day);
    return QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(day));
  }
  static QTime DecodeTime(ISC_TIME t) {
    unsigned h = 0, m = 0, s = 0, frac = 0;
    FbUtil()->decodeTime(t, &h, &m, &s, &frac);
    // Fractions are tenths of a millisecond, so 2500 becomes 250 ms.
    return QTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(frac / 10));
  }
};

TFbStatement::TFbStatement(TFbConnection& connection, const QString& sql, TFbTransaction* transaction,
                           TParamStyle style)
    : d_(std::make_unique<TImpl>(connection)), sql_(sql) {
  // With the named style the text sent to the engine is the parsed one with its ":NAME" markers
  // replaced; otherwise the text goes unchanged.
  if (style == TParamStyle::Named) d_->named = ParseNamedSql(sql);
  else d_->named.Sql = sql;
  // The attachment is captured now; after the connection reconnects, this statement stays bound to
  // the old one and Valid reports false.
  d_->attachment = connection.Attachment();
  TFbTransaction& tra = transaction ? *transaction : connection.DefaultTransaction();
  const QByteArray text = d_->named.Sql.toUtf8();
  FbCall(QStringLiteral("preparing ") + Shorten(sql), [&](Firebird::ThrowStatusWrapper* st) {
    d_->statement = d_->attachment->Handle->prepare(st, tra.Handle(), 0, text.constData(),
                                                    static_cast<unsigned>(connection.Params().Dialect),
                                                    Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    d_->type = d_->statement->getType(st);
    d_->inMeta.reset(d_->statement->getInputMetadata(st));
    d_->outMeta.reset(d_->statement->getOutputMetadata(st));
    d_->outSlots = SlotsOf(d_->outMeta.p, st);
    d_->outBuffer.assign(d_->outMeta->getMessageLength(st), 0);
    const unsigned n = d_->outMeta->getCount(st);
    // Aliases are upper-cased so that column lookups by name can upper-case their argument.
    for (unsigned i = 0; i < n; ++i) d_->columns << QString::fromUtf8(d_->outMeta->getAlias(st, i)).toUpper();
    // The engine's parameter count must equal the parsed names, otherwise values could land in the
    // wrong positions; preparation fails instead.
    if (d_->inMeta->getCount(st) != static_cast<unsigned>(d_->named.Params.size()))
      throw TDatabaseError(QStringLiteral("preparing ") + Shorten(sql),
                           QStringLiteral("the parameters could not be matched to their names"));
  });
}

TFbStatement::~TFbStatement() = default;

bool TFbStatement::Valid() const { return d_->attachment && d_->attachment->Attached; }

namespace {
void CheckValid(const TFbStatement& st) {
  if (!st.Valid())
    throw TDatabaseError(QStringLiteral("running ") + Shorten(st.Sql()),
                         QStringLiteral("the database is not connected"));
}
}  // namespace

// Each name appears once here even when the text uses it several times.
QStringList TFbStatement::ParamNames() const {
  QStringList names;
  for (const QString& n : d_->named.Params)
    if (!names.contains(n)) names << n;
  return names;
}

bool TFbStatement::HasParam(const QString& name) const { return d_->named.Params.contains(name.toUpper()); }

// Values are only stored here and go to the engine at the next Execute or Open; they stay for
// later executions until ClearParams.
void TFbStatement::SetParam(const QString& name, const QVariant& value) {
  const QString key = name.toUpper();
  if (!d_->named.Params.contains(key))
    throw TDatabaseError(QStringLiteral("setting parameter ") + name,
                         QStringLiteral("no such parameter in ") + Shorten(sql_));
  d_->values.insert(key, value);
}

void TFbStatement::ClearParams() { d_->values.clear(); }

bool TFbStatement::IsSelect() const {
  return d_->type == isc_info_sql_stmt_select || d_->type == isc_info_sql_stmt_select_for_upd;
}

bool TFbStatement::IsDdl() const { return d_->type == isc_info_sql_stmt_ddl; }

QStringList TFbStatement::Columns() const { return d_->columns; }

void TFbStatement::Execute(TFbTransaction& transaction) {
  // A select never takes the retry loop below; its cursor is opened once.
  if (IsSelect()) {
    Open(transaction);
    return;
  }
  Close();
  CheckValid(*this);
  // A record another transaction changed while this one waited for it is written again,
  // over the version now committed (which read committed sees), a few times at most. A
  // wait that ran out its whole lock timeout is not repeated: the engine reports it as the
  // same conflict, and the other transaction still holds the record.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    QElapsedTimer waited;
    waited.start();
    try {
      ExecuteOnce(transaction);
      return;
    } catch (const TDatabaseError& e) {
      // An attempt that lasted at least the lock timeout less half a second counts as having
      // waited it out.
      const bool timedOut = waited.elapsed() >= kLockTimeoutSeconds * 1000 - 500;
      // Only update conflicts are repeated, and at most three attempts are made in all.
      if (!e.UpdateConflict() || timedOut || attempt == kAttempts) throw;
    }
  }
}

void TFbStatement::ExecuteOnce(TFbTransaction& transaction) {
  FbCall(QStringLiteral("executing ") + Shorten(sql_), [&](Firebird::ThrowStatusWrapper* st) {
    std::vector<unsigned char> buffer;
    std::vector<QByteArray> keep;
    Firebird::IMessageMetadata* meta = d_->BuildInput(st, buffer, keep);
    Firebird::ITransaction* tra = transaction.Handle();
    // A non-select with output columns (a RETURNING clause, for instance) fills the output buffer
    // in the same call.
    const bool returnsRow = !d_->outSlots.empty();
    d_->statement->execute(st, tra, meta, buffer.empty() ? nullptr : buffer.data(),
                           returnsRow ? d_->outMeta.p : nullptr, returnsRow ? d_->outBuffer.data() : nullptr);
    if (returnsRow) {
      // cursorTransaction is set only while the row is read, so that blob columns are opened in
      // this transaction.
      d_->cursorTransaction = tra;
      d_->singleton = d_->ReadRow(st);
      d_->cursorTransaction = nullptr;
    }
  });
}

void TFbStatement::Open(TFbTransaction& transaction) {
  Close();
  CheckValid(*this);
  FbCall(QStringLiteral("opening ") + Shorten(sql_), [&](Firebird::ThrowStatusWrapper* st) {
    std::vector<unsigned char> buffer;
    std::vector<QByteArray> keep;
    Firebird::IMessageMetadata* meta = d_->BuildInput(st, buffer, keep);
    Firebird::ITransaction* tra = transaction.Handle();
    d_->cursor = d_->statement->openCursor(st, tra, meta, buffer.empty() ? nullptr : buffer.data(), d_->outMeta.p, 0);
    // Kept for as long as the cursor is open, so that ReadBlob in later Fetch calls uses the same
    // transaction.
    d_->cursorTransaction = tra;
  });
}

bool TFbStatement::Fetch(QVariantList& row) {
  // The row an executed statement returned is handed out exactly once, before any cursor is
  // consulted.
  if (d_->singleton) {
    row = *d_->singleton;
    d_->singleton.reset();
    return true;
  }
  if (!d_->cursor) return false;
  CheckValid(*this);
  return FbCall(QStringLiteral("fetching from ") + Shorten(sql_), [&](Firebird::ThrowStatusWrapper* st) {
    // The end of the rows closes the cursor, so later Fetch calls return false without reaching
    // the engine and CursorOpen turns false.
    if (d_->cursor->fetchNext(st, d_->outBuffer.data()) != Firebird::IStatus::RESULT_OK) {
      d_->CloseCursor();
      return false;
    }
    row = d_->ReadRow(st);
    return true;
  });
}

// Drops both a pending returned row and an open cursor; the prepared statement and its values
// stay.
void TFbStatement::Close() {
  d_->singleton.reset();
  d_->CloseCursor();
}

// True also for a non-select that returned a row, so callers read that row with Fetch just like a
// select's first row.
bool TFbStatement::CursorOpen() const { return d_->cursor != nullptr || d_->singleton.has_value(); }

}  // namespace shelvix
