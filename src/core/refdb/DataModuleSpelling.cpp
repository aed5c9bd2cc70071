// The data module's part in the letter-case check: its dictionaries and the exception
// words of the database.

#include "base/Settings.h"
#include "refdb/DataModule.h"
#include "refdb/SpellCheck.h"
#include "text/HunspellDicList.h"

namespace shelvix {

THunspellDicList& TDataModule1::DicList() {
  if (!dicList_)
    dicList_ =
        std::make_unique<THunspellDicList>(CurDir_ + QStringLiteral("Dic/"), MySettings.SpellCheckDictionaryQueue,
                                           SystemDictionaryFolder);
  return *dicList_;
}

void TDataModule1::PrepareSpelling() {
  DicList().SetQueueSize(MySettings.SpellCheckDictionaryQueue);
  ForgetExclusionAnswers();  // the table may have been edited or imported since
}

bool TDataModule1::SpellCheck(const QString& Sentence, const QString& lang, int Mode, QString& SuggestStrOrMessage,
                              bool& SpellSuccess) {
  const TSpellOptions options{MySettings.DoWarnSpellCheckNoDictionary, MySettings.DoSpellExBothCase,
                              MySettings.DoSpellCheckWithYo, MySettings.SpellCheckCapsModeLangs};
  auto exclusion = [this](const QString& word, const QString& language) {
    try {
      return SpellCheckExclusion(word, language);
    } catch (const std::exception&) {
      return false;  // without the database a word is simply no exception word
    }
  };
  TSpellChecker checker(DicList(), Lists, exclusion, options);
  return checker.SpellCheck(Sentence, lang, static_cast<TCaseMode>(Mode), SuggestStrOrMessage, SpellSuccess);
}

}  // namespace shelvix
