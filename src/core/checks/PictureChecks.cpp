#include "checks/PictureChecks.h"

#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "model/FB2FileData.h"
#include "text/Util.h"
#include "xml/XmlDocument.h"

#include <algorithm>

namespace shelvix {

namespace {

const QString kIdAttr = QStringLiteral("id");
const QString kContentTypeAttr = QStringLiteral("content-type");
const QString kJpegExtension = QStringLiteral(".jpg");
const QString kJpegLongExtension = QStringLiteral(".jpeg");
const QString kPngExtension = QStringLiteral(".png");

QString Quoted(const QString& text) { return u'"' + text + u'"'; }

// The extension of a picture name: from its last "." on, empty without one.
QString ExtensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot);
}

QString WithExtension(const QString& name, const QString& extension) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return (dot < 0 ? name : name.left(dot)) + extension;
}

// The extension a name of this kind gets; empty for a kind nothing is known about.
QString ExpectedExtension(TImageKind kind) {
  switch (kind) {
    case imkJepg: return kJpegExtension;
    case imkPng: return kPngExtension;
    default: return {};
  }
}

QString ExpectedContentType(TImageKind kind) {
  switch (kind) {
    case imkJepg: return QStringLiteral("image/jpeg");
    case imkPng: return QStringLiteral("image/png");
    default: return {};
  }
}

// Whether a name's extension already fits the kind, letter case aside. A JPEG may as
// well be called ".jpeg": renaming it would change the book for nothing.
bool ExtensionFits(const QString& extension, TImageKind kind) {
  const auto is = [&](const QString& wanted) { return extension.compare(wanted, Qt::CaseInsensitive) == 0; };
  return is(ExpectedExtension(kind)) || (kind == imkJepg && is(kJpegLongExtension));
}

// Whether some element of the tree, other than except, has this id. Ids name binaries,
// sections and notes alike; a second element of the same id would make the book
// invalid and its references ambiguous.
bool IdInUse(const TXmlNode& root, const QString& id, const TXmlNode& except) {
  TXmlNode node = root;
  while (node) {
    if (node.NodeType() == TXmlNodeType::Element && node != except && node.Attribute(kIdAttr) == id) return true;
    TXmlNode next = node.NodeType() == TXmlNodeType::Element ? node.FirstChild() : TXmlNode();
    while (!next && node && node != root) {
      next = node.NextSibling();
      if (!next) node = node.ParentNode();
    }
    node = next;
  }
  return false;
}

// One run of the check over one picture.
class TPictureCheck {
 public:
  TPictureCheck(const TPictureCheckContext& context, TFB2Picture& pict, bool isCover)
      : C(context),
        Pict(pict),
        IsCover(isCover),
        Id(pict.BinaryNode().Attribute(kIdAttr).value_or(QString())),
        Stem(isCover ? QStringLiteral("обложк") : QStringLiteral("картинк")) {}

  bool Run() {
    if (!C.Data.PicLinksLoaded()) C.Data.PicLinksLoad();
    if (!Pict.BinaryNode()) return true;
    const int references = MarkReferences();
    bool ok = true;
    if (references == 0) ok = ReportUnused();
    else if (!ExpectedExtension(Pict.ImageKind()).isEmpty()) ok = CheckName(references);
    CheckContentType();
    return ok;
  }

 private:
  // Marks the links to the picture as found; their number. A binary without id can
  // have no reference (a link without target must not count as one).
  int MarkReferences() {
    const TPicLinksList& links = C.Data.PicLinksList;
    qsizetype index = 0;
    if (Id.isEmpty() || !links.Find(Id, index)) return 0;
    int count = 0;
    for (; index < links.Count() && links.Names(index) == Id; ++index, ++count)
      links.Objects(index)->SetImageFound(true);
    return count;
  }

  bool ReportUnused() {
    Log(QStringLiteral(" Неиспользуемая ") + Stem + QStringLiteral("а. Ссылка на ") + Quoted(Id) +
        QStringLiteral(" не найдена в тексте"));
    Warn(QStringLiteral("Вложение ") + Quoted(Id) + QStringLiteral(" не используется"), wltUnusedBinary);
    return false;
  }

  bool CheckName(int references) {
    const QString extension = ExtensionOf(Id);
    if (ExtensionFits(extension, Pict.ImageKind())) return true;
    const QString expected = ExpectedExtension(Pict.ImageKind());
    const QString newName = WithExtension(Id, expected);
    const QString wrongExtension = QStringLiteral(" Имя файла ") + Stem + QStringLiteral("и имеет расширение ") +
                                   Quoted(extension.toLower()) + QStringLiteral(". Должно быть ") + Quoted(expected);
    if (IdInUse(C.Data.XML()->DocumentElement(), newName, Pict.BinaryNode())) {
      Log(wrongExtension + QStringLiteral(". Вложение ") + Quoted(newName) + QStringLiteral(" уже определено."));
      Warn(QStringLiteral("Не могу изменить ") + Stem + QStringLiteral("у ") + Quoted(Id) + QStringLiteral(": ") +
               Quoted(newName) + QStringLiteral(" уже определено"),
           wltPictureNameTaken);
      return false;
    }
    if (C.Data.PicLinksList.IndexOf(newName) >= 0) {
      const QString referenced =
          QStringLiteral("Ссылка на ") + Quoted(newName) + QStringLiteral(" уже встречается в тексте.");
      Log(wrongExtension + QStringLiteral(". ") + referenced);
      Warn(QStringLiteral("Не могу изменить ") + Quoted(Id) + QStringLiteral(":") + referenced, wltPictureNameTaken);
      return false;
    }
    if (references == 1 || C.Settings.DoCheckAllPuctures) {
      Rename(newName);
      return true;
    }
    if (!IsCover) return true;
    Log(wrongExtension + QStringLiteral(". Ссылка на ") + Quoted(Id) + QStringLiteral(" встречается в тексте."));
    Warn(QStringLiteral("Не могу изменить ") + Stem + QStringLiteral("у ") + Quoted(Id) +
             QStringLiteral(": Ссылка встречается в тексте"),
         wltPictureNameReferenced);
    return false;
  }

  // The binary and every reference to it take the new name together.
  void Rename(const QString& newName) {
    Pict.BinaryNode().SetAttribute(kIdAttr, newName);
    TPicLinksList& links = C.Data.PicLinksList;
    qsizetype index = 0;
    for (links.Find(Id, index); index < links.Count() && links.Names(index) == Id; ++index) {
      TFB2ImageLink* link = links.Objects(index);
      link->SetLinkName(newName);
      link->SaveToXML();
    }
    links.Rename(Id, newName);
    Pict.SetPictureName(newName);
    C.FileChanged = true;
    Log(QStringLiteral(" Имя ") + Stem + QStringLiteral("и заменено с ") + Quoted(Id) + QStringLiteral(" на ") +
        Quoted(newName));
    Id = newName;
  }

  // The content-type is a change of the document like any other, so it sets
  // FileChanged: a book written unchanged would lose it.
  void CheckContentType() {
    const QString expected = ExpectedContentType(Pict.ImageKind());
    const std::optional<QString> current = Pict.BinaryNode().Attribute(kContentTypeAttr);
    if (expected.isEmpty() || current == expected) return;
    Pict.BinaryNode().SetAttribute(kContentTypeAttr, expected);
    Pict.SetContentType(expected.mid(expected.indexOf(u'/') + 1));
    C.FileChanged = true;
    Log(QStringLiteral(" Атрибут ") + Stem + QStringLiteral("и ") + Quoted(Id) +
        QStringLiteral(" content-type заменен с ") + Quoted(current.value_or(QString())) + QStringLiteral(" на ") +
        Quoted(expected));
  }

  void Log(const QString& text) { C.Log.WriteLogStr(LogIndent(C.Level) + FileNameOf(C.FileName) + u':' + text, 1); }

  // A check that runs again on the same model does not repeat its warning lines.
  void Warn(const QString& text, int tag) {
    const bool known = std::any_of(Pict.Warnings.cbegin(), Pict.Warnings.cend(),
                                   [&](const TWarningLine& line) { return line.Tag == tag && line.Text == text; });
    if (!known) Pict.AddWarning(text, tag);
  }

  const TPictureCheckContext& C;
  TFB2Picture& Pict;
  const bool IsCover;
  QString Id;
  const QString Stem;
};

}  // namespace

bool CheckPicture(const TPictureCheckContext& context, TFB2Picture& Pict, bool IsCover) {
  return TPictureCheck(context, Pict, IsCover).Run();
}

}  // namespace shelvix
