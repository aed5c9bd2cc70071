#include "widgets/QtTranslations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace shelvix {

namespace {

// Qt 6 asks the type texts of the file dialog's list ("Folder", "Drive", "Shortcut",
// "Unknown") in the context QAbstractFileIconProvider, where the Russian catalogue of
// this Qt has none: it keeps them in the context QFileDialog, where Qt 5 asked for them.
// This translator answers the new context with the catalogue's own words from the old
// one, and with the program's where the catalogue has none there either.
class TFileTypeTexts : public QTranslator {
 public:
  TFileTypeTexts(const QTranslator& base, QObject* parent) : QTranslator(parent), base_(base) {}

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText) return {};
    const QString own = base_.translate(context, sourceText, disambiguation, n);
    if (!own.isEmpty()) return own;
    const QString older = base_.translate("QFileDialog", sourceText, nullptr, n);
    if (!older.isEmpty()) return older;
    static const struct {
      const char* source;
      const char* russian;
    } kTexts[] = {{"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Unknown", "Неизвестный"}};
    for (const auto& t : kTexts)
      if (qstrcmp(sourceText, t.source) == 0) return QString::fromUtf8(t.russian);
    return {};
  }

 private:
  const QTranslator& base_;
};

}  // namespace

bool InstallQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  // The interface is Russian whatever the system's language is.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  if (!QCoreApplication::installTranslator(translator)) return false;
  // Installed after the catalogue, so asked before it: only the file type texts.
  return QCoreApplication::installTranslator(new TFileTypeTexts(*translator, &app));
}

}  // namespace shelvix
