// Language detection: text profiles, fingerprint files, the language table, the
// distance and the detection rate on the corpus books and on written samples.

#include "TestFiles.h"
#include "TestPaths.h"
#include "text/CharClasses.h"
#include "text/Cp1251.h"
#include "text/LangDetect.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <numeric>

using namespace shelvix;

// One text whose language is known.
struct TCase {
  // Row name for the case: the book's file name for corpus cases, the language code for written
  // samples, and a short description for the profile cases.
  QString Name;
  // Empty for the profile cases, which have no known language; detectionRate compares it with the
  // detected language's Name[0].
  QString Language;  // ISO 639-1 code
  // Already lower-cased for corpus and written cases, because both BodySample and WrittenCases
  // apply toLower; detection gets this text unchanged.
  QString Text;
};
// Registers TCase and, on the two lines after it, TLangVerdict and TTextScript with the meta-type
// system, so that QTest::addColumn can carry QList<TCase>, verdicts and scripts as data columns in
// the rows below.
Q_DECLARE_METATYPE(TCase)
Q_DECLARE_METATYPE(TLangVerdict)
Q_DECLARE_METATYPE(TTextScript)

namespace {

// Characters of body text given to detection, as the description checks take them.
constexpr qsizetype kSampleSize = 2048;
// Text at the start of a book (title pages, annotations) that the checks pass over.
constexpr qsizetype kSkippedStart = 4096;
// Share of a data row's cases that must come out right: with 50 cases, 5 misses give 0.90 and
// pass, while 6 give 0.88 and fail.
constexpr double kRequiredRate = 0.9;
// Shorter body texts say too little about their language to count.
constexpr qsizetype kMinimumSample = 200;
// Books whose body text is placeholder text, not text in their language.
const QStringList kPlaceholderBooks = {
    QStringLiteral("fb2-go_test.fb2"),            // "texttext tex ttext ..."
    QStringLiteral("fb2doc__Test_1.fb2"),         // lorem ipsum
    QStringLiteral("fb2doc__Test_Invalid.fb2"),   // lorem ipsum
    QStringLiteral("fictionbook-java_test.fb2"),  // lorem ipsum after the first 4 KB
};

// Texts in scripts written without blanks between words.
const QString kChineseText = QString::fromUtf16(
    u"我们今天早上去了城里最大的图书馆，借了几本关于历史和地理的书。下午天气很好，我们在公园里散步，"
    u"看见很多孩子在草地上玩耍。晚上回家以后，妈妈做了一顿丰盛的晚饭，大家一边吃饭一边聊天，"
    u"说起了明年夏天去海边旅行的计划。");
// Han text with Latin words mixed in; textScript expects it to stay tsHan, and unspacedScripts
// expects the Latin words not to make English agree with it.
const QString kChineseWithLatin = QString::fromUtf16(
    u"在 Android 手机上可以用 CoolReader 打开 PDF 和 EPUB 文件。阅读的时候，点击屏幕的中间可以打开菜单，"
    u"在菜单里可以选择字体、颜色和背景，也可以设置翻页的方式。程序会记住每本书上次阅读的位置，"
    u"下次打开的时候会自动回到那里。");
// Kanji mixed with kana, which textScript expects TextScript to classify as tsJapanese rather than
// tsHan.
const QString kJapaneseText = QString::fromUtf16(
    u"私たちは今朝、町でいちばん大きな図書館へ行き、歴史や地理についての本を何冊か借りました。"
    u"午後は天気がよかったので、公園を散歩しながら、芝生の上で遊んでいる子どもたちを眺めていました。"
    u"夜、家に帰ってから母がおいしい夕食を作ってくれて、みんなで来年の夏に海へ旅行する計画について話しました。");
// Thai text: words run together and only phrases are separated by blanks.
const QString kThaiText = QString::fromUtf16(
    u"เมื่อเช้านี้เราไปห้องสมุดที่ใหญ่ที่สุดในเมือง และยืมหนังสือเกี่ยวกับประวัติศาสตร์และภูมิศาสตร์มาหลายเล่ม "
    u"ตอนบ่ายอากาศดีมาก เราจึงเดินเล่นในสวนสาธารณะ และเห็นเด็กหลายคนกำลังเล่นอยู่บนสนามหญ้า "
    u"ตอนเย็นเมื่อกลับถึงบ้าน แม่ทำอาหารเย็นอร่อยให้พวกเรากิน");

// Loads the table and the fingerprints of the built program folder.
bool LoadProgramModels(TLangDetect& detector, QString& error) {
  // The same LM folder holds both the language table and the fingerprint files.
  const QString dir = test::ProgramDir() + QStringLiteral("LM/");
  // The && stops at the first failure, so fingerprints are not loaded when the table fails, and
  // error holds the message of the step that failed.
  return detector.LoadLangList(dir + QStringLiteral("LangTable.txt"), &error) &&
         detector.LoadFingerPrints(dir, QStringLiteral("*.lm"), &error);
}

// The n-gram strings of a list, with order and ranks dropped, so a profile can be compared with an
// expected list in any order; textNGrams also checks the ranks, so collapsed duplicates would not
// go unnoticed.
QSet<QString> NGramTexts(const TNGramList& list) {
  QSet<QString> texts;
  for (const TNGramItem* item : list) texts.insert(NGramText(item->NGram));
  return texts;
}

// In a text profile the Count field holds the rank; once sorted, the ranks equal OneTo(n) only if
// they are exactly 1..n, with no gap and no repeat.
QList<int> SortedRanks(const TNGramList& list) {
  QList<int> ranks;
  for (const TNGramItem* item : list) ranks.append(item->Count);
  std::sort(ranks.begin(), ranks.end());
  return ranks;
}

// For example, OneTo(3) gives {1, 2, 3} and OneTo(0) gives an empty list.
QList<int> OneTo(int last) {
  QList<int> numbers(last);
  std::iota(numbers.begin(), numbers.end(), 1);
  return numbers;
}

// Gives the rank of nGram in the list, or 0 when the list does not hold it; ranks start at 1, so 0
// cannot be confused with a real rank.
int RankOf(const TNGramList& list, QStringView nGram) {
  qsizetype index = 0;
  return list.Find(MakeNGram(nGram), index) ? list.Items(index)->Count : 0;
}

// Words of pseudo-random letters from one block of code points.
QString WordsFromBlock(char16_t first, int letters, int words) {
  // The seed is reset on every call, so the same arguments always give the same text; word lengths
  // cycle 3, 4, 5, 6, and each word is followed by one blank, so the text ends with a blank.
  QString text;
  quint32 seed = 12345;
  for (int w = 0; w < words; ++w) {
    // With words = 400 there are 100 cycles of 3+4+5+6 = 18 letters, which gives 1800 letters plus
    // 400 blanks, 2200 characters in all.
    const int length = 3 + w % 4;
    for (int i = 0; i < length; ++i) {
      // Linear congruential step on quint32; unsigned overflow wraps, which is defined behaviour.
      seed = seed * 1103515245u + 12345u;
      // The upper 16 bits of the seed pick one of `letters` code points starting at `first`;
      // `letters` must be above zero, or the modulo divides by zero.
      text.append(QChar(char16_t(first + (seed >> 16) % quint32(letters))));
    }
    text.append(u' ');
  }
  return text;
}

// Appends the text of a node and its descendants ("code" elements left out) with
// digits dropped and every run of punctuation and white space written as one blank,
// until the text holds enough characters.
void AppendBodyText(const xmlNode* node, QString& text) {
  // The size limit (2048 + 4096 = 6144) is checked before each sibling node, not inside the
  // character loop, so the last node taken can go past it; the recursion appends to the same text
  // under the same limit.
  for (; node && text.size() < kSampleSize + kSkippedStart; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      // xmlStrEqual returns nonzero for equal names, so a "code" element and everything inside it
      // are skipped, while every other element is searched.
      if (xmlStrEqual(node->name, BAD_CAST "code") == 0) AppendBodyText(node->children, text);
      continue;
    }
    // Comments, processing instructions and any other node types add nothing.
    if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE) continue;
    // libxml2 gives node content as UTF-8; the blank added at the end keeps the words of
    // neighbouring text nodes from running together.
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(node->content)) + u' ';
    for (QChar c : value) {
      // Digits are dropped without leaving a blank, so "ab1c" becomes "abc" here, whereas the
      // detector itself splits "ab1c" into two words (see the textNGrams rows).
      if (IsDigitChar(c)) continue;
      const bool blank = IsSpaceChar(c) || IsPunctuationChar(c);
      // A blank is added only after a non-blank, so the text never starts with a blank and never
      // holds two in a row; "a, b" becomes "a b".
      if (!blank) text.append(c);
      else if (!text.isEmpty() && !text.endsWith(u' ')) text.append(u' ');
    }
  }
}

// The body text of a book as the description checks give it to detection: the
// text of the body elements, gathered up to kSampleSize + kSkippedStart characters,
// of which the last kSampleSize remain, lower-cased. Books that are not well-formed
// give what the parser recovers.
QString BodySample(const QString& fileName) {
  using TDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  // RECOVER keeps whatever a malformed file parses to, NONET blocks network access, and the other
  // two flags silence libxml's messages; the unique_ptr frees the document on return, and an
  // unreadable file gives a null document.
  const TDocument document(xmlReadFile(QFile::encodeName(fileName).constData(), nullptr,
                                       XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                           &xmlFreeDoc);
  QString text;
  // A null document or a missing root leaves the loop below with nothing to visit, and the result
  // is an empty string.
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  // Only "body" elements that are direct children of the root are read, in document order, all
  // appending to one text.
  for (const xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "body"))
      AppendBodyText(child->children, text);
  }
  // Keeps the last 2048 characters, which skips the first 4096 of a full 6144; a book that
  // gathered only 3000 characters keeps part of its opening pages. Lower-casing comes after the
  // cut.
  return text.right(kSampleSize).toLower();
}

// Corpus books whose content is in one language with a two-letter code, with
// enough body text in that language.
QList<TCase> CorpusCases() {
  // If the manifest cannot be opened the list is empty, and detectionRate then fails its check
  // that the list is not empty.
  QFile manifest(test::CorpusManifest());
  if (!manifest.open(QIODevice::ReadOnly)) return {};
  // Exactly two lower-case Latin letters; empty values, three-letter codes and combined values are
  // all skipped. The expression is static, so it is built only once.
  static const QRegularExpression oneLanguage(QStringLiteral("^[a-z]{2}$"));
  QList<TCase> cases;
  // Invalid JSON, or JSON that is not an array, gives an empty array, and the loop does not run.
  for (const QJsonValue& entry : QJsonDocument::fromJson(manifest.readAll()).array()) {
    const QJsonObject book = entry.toObject();
    const QString language = book.value(QLatin1String("content_language")).toString();
    // Books marked as zipped are skipped, so BodySample only ever reads plain files.
    if (!oneLanguage.match(language).hasMatch() || book.value(QLatin1String("zipped")).toBool()) continue;
    const QString file = book.value(QLatin1String("file")).toString();
    const QString sample = BodySample(test::CorpusBooksDir() + file);
    // A book needs at least 200 characters of sample and must not be on the placeholder list; its
    // Name is the file name.
    if (sample.size() >= kMinimumSample && !kPlaceholderBooks.contains(file)) cases.append({file, language, sample});
  }
  return cases;
}

// Paragraphs written for this test: the same short story in each language.
QList<TCase> WrittenCases() {
  // Each pair is a language code and the same story in that language, as UTF-16 text.
  const QList<std::pair<const char*, const char16_t*>> samples = {
      {"ru",
       u"Вечером мы долго сидели у окна и разговаривали о том, как изменилась жизнь в нашем маленьком городе. "
       u"Раньше здесь было тихо, по улицам ходили редкие прохожие, а теперь каждый день приезжают новые люди, "
       u"строятся дома и открываются магазины. Бабушка вспоминала, как в детстве она бегала к реке за водой и "
       u"как зимой все дети катались с горы на санках. Она говорила, что самое главное в жизни — это не "
       u"богатство, а друзья и семья, которые всегда будут рядом."},
      {"uk",
       u"Увечері ми довго сиділи біля вікна й розмовляли про те, як змінилося життя в нашому невеликому місті. "
       u"Колись тут було тихо, вулицями ходили поодинокі перехожі, а тепер щодня приїжджають нові люди, "
       u"будуються будинки й відкриваються крамниці. Бабуся згадувала, як у дитинстві бігала до річки по воду "
       u"і як узимку всі діти каталися з гори на санчатах. Вона казала, що найголовніше в житті — це не "
       u"багатство, а друзі та родина, які завжди будуть поруч."},
      {"be",
       u"Увечары мы доўга сядзелі каля акна і размаўлялі пра тое, як змянілася жыццё ў нашым невялікім горадзе. "
       u"Раней тут было ціха, па вуліцах хадзілі рэдкія мінакі, а цяпер кожны дзень прыязджаюць новыя людзі, "
       u"будуюцца дамы і адчыняюцца крамы. Бабуля ўспамінала, як у дзяцінстве бегала да ракі па ваду і як "
       u"зімой усе дзеці каталіся з горкі на санках. Яна казала, што самае галоўнае ў жыцці — гэта не "
       u"багацце, а сябры і сям'я, якія заўсёды будуць побач."},
      {"bg",
       u"Вечерта дълго седяхме до прозореца и си говорихме за това как се е променил животът в нашия малък "
       u"град. Преди тук беше тихо, по улиците минаваха само неколцина минувачи, а сега всеки ден пристигат нови "
       u"хора, строят се къщи и се отварят магазини. Баба си спомняше как като дете тичала до реката за вода и "
       u"как през зимата всички деца се пързаляли с шейни по хълма. Тя казваше, че най-важното в живота не е "
       u"богатството, а приятелите и семейството, които винаги ще бъдат до нас."},
      {"sr",
       u"Увече смо дуго седели крај прозора и разговарали о томе како се променио живот у нашем малом граду. "
       u"Некада је овде било мирно, улицама су пролазили ретки пролазници, а сада сваког дана долазе нови људи, "
       u"граде се куће и отварају се продавнице. Бака се сећала како је као девојчица трчала до реке по воду и "
       u"како су зими сва деца санкала низ брдо. Говорила је да најважније у животу није богатство, већ "
       u"пријатељи и породица који ће увек бити уз нас."},
      {"en",
       u"In the evening we sat by the window for a long time and talked about how life had changed in our small "
       u"town. It used to be quiet here, only a few people walked along the streets, but now new people arrive "
       u"every day, houses are being built and shops are opening. Grandmother remembered how as a child she ran "
       u"down to the river for water and how in winter all the children went sledging down the hill. She said "
       u"that the most important thing in life is not wealth but the friends and family who will always be "
       u"there for you."},
      {"de",
       u"Am Abend saßen wir lange am Fenster und unterhielten uns darüber, wie sich das Leben in unserer kleinen "
       u"Stadt verändert hat. Früher war es hier ruhig, nur wenige Leute gingen durch die Straßen, aber jetzt "
       u"kommen jeden Tag neue Menschen an, es werden Häuser gebaut und Geschäfte eröffnet. Die Großmutter "
       u"erinnerte sich daran, wie sie als Kind zum Fluss lief, um Wasser zu holen, und wie im Winter alle "
       u"Kinder mit dem Schlitten den Hügel hinunterfuhren. Sie sagte, das Wichtigste im Leben sei nicht der "
       u"Reichtum, sondern Freunde und Familie, die immer für einen da sind."},
      {"fr",
       u"Le soir, nous sommes restés longtemps assis près de la fenêtre à parler de la façon dont la vie avait "
       u"changé dans notre petite ville. Autrefois, c'était calme ici, seuls quelques passants marchaient dans "
       u"les rues, mais maintenant de nouvelles personnes arrivent chaque jour, on construit des maisons et des "
       u"magasins ouvrent. Grand-mère se souvenait que, enfant, elle courait jusqu'à la rivière pour chercher "
       u"de l'eau et qu'en hiver tous les enfants descendaient la colline en luge. Elle disait que le plus "
       u"important dans la vie n'est pas la richesse, mais les amis et la famille qui seront toujours là."},
      {"es",
       u"Por la tarde nos quedamos mucho tiempo sentados junto a la ventana y hablamos de cómo había cambiado "
       u"la vida en nuestra pequeña ciudad. Antes todo era tranquilo aquí, solo unos pocos transeúntes "
       u"caminaban por las calles, pero ahora cada día llega gente nueva, se construyen casas y se abren "
       u"tiendas. La abuela recordaba cómo de niña corría hasta el río a buscar agua y cómo en invierno todos "
       u"los niños bajaban la colina en trineo. Decía que lo más importante en la vida no es la riqueza, sino "
       u"los amigos y la familia que siempre estarán a tu lado."},
      {"it",
       u"La sera siamo rimasti a lungo seduti accanto alla finestra e abbiamo parlato di come fosse cambiata la "
       u"vita nella nostra piccola città. Una volta qui era tranquillo, per le strade passavano soltanto pochi "
       u"passanti, ma adesso ogni giorno arrivano persone nuove, si costruiscono case e si aprono negozi. La "
       u"nonna ricordava come da bambina corresse fino al fiume a prendere l'acqua e come d'inverno tutti i "
       u"bambini scendessero dalla collina con lo slittino. Diceva che la cosa più importante nella vita non è "
       u"la ricchezza, ma gli amici e la famiglia che saranno sempre accanto a noi."},
      {"pt",
       u"À noite ficámos muito tempo sentados junto à janela a conversar sobre como a vida tinha mudado na "
       u"nossa pequena cidade. Antigamente era tudo calmo aqui, só alguns transeuntes andavam pelas ruas, mas "
       u"agora todos os dias chegam pessoas novas, constroem-se casas e abrem-se lojas. A avó lembrava-se de "
       u"como em criança corria até ao rio para buscar água e de como no inverno todas as crianças desciam a "
       u"colina de trenó. Dizia que o mais importante na vida não é a riqueza, mas sim os amigos e a família "
       u"que estarão sempre ao nosso lado."},
      {"pl",
       u"Wieczorem długo siedzieliśmy przy oknie i rozmawialiśmy o tym, jak zmieniło się życie w naszym małym "
       u"mieście. Kiedyś było tu cicho, ulicami chodzili tylko nieliczni przechodnie, a teraz codziennie "
       u"przyjeżdżają nowi ludzie, budują się domy i otwierają się sklepy. Babcia wspominała, jak w "
       u"dzieciństwie biegała nad rzekę po wodę i jak zimą wszystkie dzieci zjeżdżały z górki na sankach. "
       u"Mówiła, że najważniejsze w życiu nie jest bogactwo, lecz przyjaciele i rodzina, którzy zawsze będą "
       u"obok nas."},
      {"cs",
       u"Večer jsme dlouho seděli u okna a povídali si o tom, jak se změnil život v našem malém městě. Dříve "
       u"tu bylo ticho, ulicemi chodilo jen pár kolemjdoucích, ale teď každý den přijíždějí noví lidé, stavějí "
       u"se domy a otevírají se obchody. Babička vzpomínala, jak jako dítě běhala k řece pro vodu a jak v zimě "
       u"všechny děti sáňkovaly z kopce. Říkala, že nejdůležitější v životě není bohatství, ale přátelé a "
       u"rodina, kteří budou vždycky s námi."},
      {"nl",
       u"'s Avonds zaten we lang bij het raam en praatten we over hoe het leven in ons kleine stadje was "
       u"veranderd. Vroeger was het hier rustig, er liepen maar een paar voorbijgangers door de straten, maar "
       u"nu komen er elke dag nieuwe mensen aan, worden er huizen gebouwd en gaan er winkels open. Oma "
       u"herinnerde zich hoe ze als kind naar de rivier rende om water te halen en hoe alle kinderen in de "
       u"winter met de slee de heuvel af gingen. Ze zei dat het belangrijkste in het leven niet rijkdom is, "
       u"maar vrienden en familie die er altijd voor je zijn."},
  };
  QList<TCase> cases;
  // Name and Language are both the code; the text is lower-cased to match what BodySample gives
  // for books.
  for (const auto& [language, text] : samples)
    cases.append({QString::fromLatin1(language), QString::fromLatin1(language), QString::fromUtf16(text).toLower()});
  return cases;
}

// Texts of many kinds for comparing profiles and distances with the reference rules.
QList<TCase> ProfileCases() {
  // Written samples first, then up to 12 corpus books (mid returns fewer when the corpus has
  // fewer, and none without a corpus), then synthetic edge cases.
  QList<TCase> cases = WrittenCases();
  const QList<TCase> corpus = CorpusCases();
  cases.append(corpus.mid(0, 12));
  // Random Latin words, more than enough to fill the profile up to TextNGramLimit.
  cases.append({QStringLiteral("Latin letters"), QString(), WordsFromBlock(u'a', 26, 600)});
  cases.append({QStringLiteral("Cyrillic letters"), QString(), WordsFromBlock(u'а', 32, 300)});
  // Letters from a script that has no fingerprint in the program's models.
  cases.append({QStringLiteral("Runic"), QString(), WordsFromBlock(0x16A0, 75, 600)});
  cases.append({QStringLiteral("Chinese with Latin words"), QString(), QString(kChineseWithLatin)});
  cases.append({QStringLiteral("Japanese"), QString(), QString(kJapaneseText)});
  // A single word: its profile is only the word's own n-grams.
  cases.append({QStringLiteral("one word"), QString(), QStringLiteral("дом")});
  // Separators only: ReferenceProfile reads this as one empty word "__", giving "_" twice and "__"
  // once.
  cases.append({QStringLiteral("separators only"), QString(), QStringLiteral(" ,. ")});
  // Mixes leading blanks, digits inside words, an underscore, a combining accent, upper case,
  // guillemets and repeated words.
  cases.append({QStringLiteral("digits, marks and case"), QString(),
                QStringLiteral("  Ab1c_d--EF 12 x\u0301y «цвет» NaN, nan; ")});
  return cases;
}

// The splitting rule the reference uses: digits separate words just as blanks and punctuation do.
bool IsWordSeparator(QChar c) { return IsSpaceChar(c) || IsPunctuationChar(c) || IsDigitChar(c); }

// The profile of a text, computed the plain way the rules describe it: every n-gram
// of every marked word counted in a map, the most frequent ranked first (equal counts
// in n-gram order), the first TextNGramLimit kept. Keys with their ranks.
QMap<quint64, int> ReferenceProfile(const QString& text) {
  // The outer loop takes one word per pass; when a text ends in separators, the last pass finds an
  // empty word and counts "__". An empty text adds nothing, so its profile is empty.
  QMap<quint64, int> counts;
  qsizetype at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsWordSeparator(text[at])) ++at;
    const qsizetype start = at;
    while (at < text.size() && !IsWordSeparator(text[at])) ++at;
    // Each word is wrapped in "_" marks, so every word counts "_" twice. For "дом" that gives "_"
    // a count of 2 and every other n-gram a count of 1, so "_" takes rank 1, as the textNGrams row
    // expects.
    const QString marked = u'_' + text.mid(start, at - start) + u'_';
    for (qsizetype k = 0; k < marked.size(); ++k) {
      // Every start position and every length from 1 to NGramMaxLength that still fits inside the
      // marked word.
      for (qsizetype n = 1; n <= NGramMaxLength && k + n <= marked.size(); ++n)
        ++counts[NGramKey(MakeNGram(QStringView(marked).mid(k, n)))];
    }
  }
  // The map iterates in key order; the sort below puts higher counts first and breaks ties by
  // smaller key, so equal counts are ranked in key order.
  QList<std::pair<quint64, int>> byCount(counts.keyValueBegin(), counts.keyValueEnd());
  std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  QMap<quint64, int> ranks;
  // Ranks are 1-based, and only the first TextNGramLimit entries are kept.
  for (qsizetype i = 0; i < std::min(byCount.size(), TextNGramLimit); ++i) ranks.insert(byCount[i].first, int(i + 1));
  return ranks;
}

// Turns the detector's list into the same key-to-rank map as ReferenceProfile, so the two can be
// compared with one QCOMPARE.
QMap<quint64, int> ProfileOf(const TNGramList& list) {
  QMap<quint64, int> ranks;
  for (const TNGramItem* item : list) ranks.insert(NGramKey(item->NGram), item->Count);
  return ranks;
}

// The out-of-place distance the plain way: over the text's n-grams in n-gram order, a
// binary search in the fingerprint for each, until the sum passes DistanceLimit.
int ReferenceDistance(const TNGramList& text, const TFingerPrint& fingerPrint) {
  // Goes through the text's n-grams in the list's own order, so the point where the sum passes the
  // limit, and therefore the returned sum, depends on that order.
  int sum = 0;
  for (const TNGramItem* item : text) {
    qsizetype index = 0;
    // A shared n-gram adds the gap between ranks (text rank 5, fingerprint rank 8 adds 3); a
    // missing one adds MissingNGramPenalty.
    sum += fingerPrint.FindNGram(item->NGram, index) ? std::abs(item->Count - fingerPrint.GetNGramRank(index))
                                                     : MissingNGramPenalty;
    // The loop stops once the sum exceeds DistanceLimit, so the value returned can overshoot the
    // limit by up to one step; the detector must stop at the same n-gram for Delta to match.
    if (sum > DistanceLimit) break;
  }
  return sum;
}

// The script of a fingerprint's n-grams.
TTextScript ScriptOf(const TFingerPrint& fingerPrint) {
  // All of the fingerprint's n-gram texts, "_" marks included, are joined with blanks and
  // classified as one text.
  QString letters;
  for (const TNGramItem* item : fingerPrint.NGrams()) letters += NGramText(item->NGram) + u' ';
  return TextScript(letters);
}

// Compares the distances CompareNGram stores, and its answer, with the plain way. A text
// in a script written without blanks is measured against the fingerprints of its script
// only, when there are any; the others get OtherScriptDelta.
void CompareWithReference(TLangDetect& detector, const QString& text) {
  // CompareNGram stores a Delta in every fingerprint and returns the winner's index, or -1 when
  // there is none.
  detector.CreateTextNGram(text);
  const int winner = detector.CompareNGram();
  const TTextScript script = TextScript(text);
  // True only when the text's script is written without blanks and at least one fingerprint has
  // that same script; otherwise every fingerprint is measured.
  bool ownScriptOnly = false;
  for (qsizetype i = 0; i < detector.FingerPrintCount(); ++i)
    ownScriptOnly = ownScriptOnly || (script != TTextScript::tsSpaced && ScriptOf(detector.FingerPrints(i)) == script);
  // Starting at DistanceLimit with a strict < means a distance at or past the limit never wins,
  // and among equal distances the lowest index stays the winner.
  int best = DistanceLimit;
  int expectedWinner = -1;
  for (qsizetype i = 0; i < detector.FingerPrintCount(); ++i) {
    const TFingerPrint& fingerPrint = detector.FingerPrints(i);
    // When the text is limited to its own script, every other fingerprint is expected to hold
    // exactly OtherScriptDelta rather than a measured distance.
    const int expected = ownScriptOnly && ScriptOf(fingerPrint) != script
                             ? OtherScriptDelta
                             : ReferenceDistance(detector.TextNGrams(), fingerPrint);
    // The failure message names the fingerprint as language-encoding, along with both values.
    QVERIFY2(
        fingerPrint.Delta() == expected,
        qPrintable(fingerPrint.Language() + QStringLiteral("-") + fingerPrint.Encoding() + QStringLiteral(": ") +
                   QString::number(fingerPrint.Delta()) + QStringLiteral(" instead of ") + QString::number(expected)));
    if (expected < best) {
      best = expected;
      expectedWinner = int(i);
    }
  }
  // expectedWinner stays -1 when no fingerprint gets below the limit.
  QCOMPARE(winner, expectedWinner);
}

// Writes a fingerprint file: the n-grams in the order given, the first on line
// firstRank (the lines before it are comments).
void WriteFingerPrint(const QString& fileName, const QStringList& nGrams, int firstRank) {
  // A UTF-8 byte order mark, then firstRank - 1 comment lines; lines take ranks even when they are
  // comments (see fingerPrintFile), so the first n-gram lands on rank firstRank.
  QByteArray content("\xEF\xBB\xBF");
  for (int line = 1; line < firstRank; ++line) content += "#\n";
  for (const QString& nGram : nGrams) content += nGram.toUtf8() + '\n';
  test::WriteFile(fileName, content);
}

}  // namespace

// Each private slot is run by QtTest; a slot ending in _data supplies the rows for the slot of the
// same name without the suffix.
class TestLangDetect : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void textNGrams_data();
  void textNGrams();
  void profileKeepsMostFrequent();
  void fingerPrintFile_data();
  void fingerPrintFile();
  void fingerPrintOrder();
  void unreadableFilesAreErrors();
  void distanceLimit_data();
  void distanceLimit();
  void profileMatchesReference_data();
  void profileMatchesReference();
  void distancesMatchReference_data();
  void distancesMatchReference();
  void distancesPastTheLimitMatchReference();

  void languageTableLines();
  void findLang_data();
  void findLang();
  void findInFingerPrints_data();
  void findInFingerPrints();
  void everyLanguageHasItsFingerPrints();

  void emptyTextIsUnknown();
  void scriptWithoutFingerPrint_data();
  void scriptWithoutFingerPrint();
  void detectionRate_data();
  void detectionRate();

  void candidates_data();
  void candidates();
  void agreement_data();
  void agreement();
  void closeRelatives_data();
  void closeRelatives();
  void textScript_data();
  void textScript();
  void unspacedScripts_data();
  void unspacedScripts();
  void detectionAsideIsTheSame();

 private:
  // The program's own table and fingerprints, loaded once; detecting with it replaces its profile,
  // verdict and candidates, so each check reads them right after its own DetectLanguage call.
  TLangDetect FProgram;
};

// When initTestCase fails, QtTest runs none of the other slots, so a missing model folder is
// reported only once.
void TestLangDetect::initTestCase() {
  QString error;
  QVERIFY2(LoadProgramModels(FProgram, error), qPrintable(error));
  QVERIFY(FProgram.LanguageCount() > 0);
  QVERIFY(FProgram.FingerPrintCount() > 0);
}

void TestLangDetect::textNGrams_data() {
  // Each row gives the text, every n-gram its profile must hold, and the one expected at rank 1.
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("nGrams");
  QTest::addColumn<QString>("topNGram");

  QTest::newRow("one word") << QStringLiteral("дом") << QStringList{"_",    "_д", "_до", "_дом", "д", "до", "дом",
                                                                    "дом_", "о",  "ом",  "ом_",  "м", "м_"}
                            << QStringLiteral("_");
  // The digit splits "ab1c" into the words "ab" and "c", and the digit itself gives no n-gram.
  QTest::newRow("digits split words") << QStringLiteral("ab1c")
                                      << QStringList{"_", "_a", "_ab", "_ab_", "a", "ab", "ab_",
                                                     "b", "b_", "_c",  "_c_",  "c", "c_"}
                                      << QStringLiteral("_");
  // "ab" gives "_" twice and the trailing empty word gives "_" twice more, along with "__".
  QTest::newRow("trailing separators add an empty word")
      << QStringLiteral("ab, ") << QStringList{"_", "_a", "_ab", "_ab_", "a", "ab", "ab_", "b", "b_", "__"}
      << QStringLiteral("_");
  // Upper and lower "a" become different n-grams, so the profile is case-sensitive.
  QTest::newRow("case is kept") << QStringLiteral("Aa")
                                << QStringList{"_", "_A", "_Aa", "_Aa_", "A", "Aa", "Aa_", "a", "a_"}
                                << QStringLiteral("_");
}

void TestLangDetect::textNGrams() {
  QFETCH(QString, text);
  QFETCH(QStringList, nGrams);
  QFETCH(QString, topNGram);

  TLangDetect detector;
  detector.CreateTextNGram(text);
  const TNGramList& profile = detector.TextNGrams();
  QCOMPARE(NGramTexts(profile), QSet<QString>(nGrams.begin(), nGrams.end()));
  // Ranks must be exactly 1..n for the 9 to 13 n-grams of these rows.
  QCOMPARE(SortedRanks(profile), OneTo(int(nGrams.size())));
  QCOMPARE(RankOf(profile, topNGram), 1);
  // Strictly ascending by Compare, which rules out duplicates and lets Find rely on sorted order.
  for (qsizetype i = 1; i < profile.Count(); ++i) QVERIFY(profile.Compare(profile.Items(i - 1), profile.Items(i)) < 0);
}

// The random words alone are enough to fill the profile to the limit (checked below), so the cut
// at TextNGramLimit really drops n-grams.
void TestLangDetect::profileKeepsMostFrequent() {
  // Many different words once each, and one word so often that its n-grams lead.
  QString text = WordsFromBlock(u'a', 26, 400);
  // Appended after the random words; the text ends on "цвет", so no empty word is added.
  for (int i = 0; i < 100; ++i) text += QStringLiteral(" цвет");
  TLangDetect detector;
  detector.CreateTextNGram(text);
  const TNGramList& profile = detector.TextNGrams();
  QCOMPARE(profile.Count(), TextNGramLimit);
  QCOMPARE(SortedRanks(profile), OneTo(int(TextNGramLimit)));
  // Each of these n-grams occurs at least 100 times; they must rank above 1 and no lower than 20.
  for (QStringView nGram : {u"_цве", u"цвет", u"вет_", u"ц", u"т_"})
    QVERIFY2(RankOf(profile, nGram) > 1 && RankOf(profile, nGram) <= 20, qPrintable(nGram.toString()));
}

void TestLangDetect::fingerPrintFile_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("encoding");
  QTest::addColumn<QStringList>("nGrams");  // in rank order
  QTest::addColumn<QList<int>>("ranks");

  const QString lines = QStringLiteral("_\nте\t 120\n#note\n\nпро\nabcdef\n");
  QTest::newRow("UTF-8 mark, comment and empty line take ranks")
      << "russian-utf8.lm" << QByteArray("\xEF\xBB\xBF") + lines.toUtf8() << "russian"
      << "utf8" << QStringList{"_", "те", "про", "abcd"} << QList<int>{1, 2, 5, 6};
  QTest::newRow("no dash: empty encoding") << "xx.lm" << QByteArray("\xEF\xBB\xBF") + lines.toUtf8() << "xx"
                                           << "" << QStringList{"_", "те", "про", "abcd"} << QList<int>{1, 2, 5, 6};
  // Only the first dot ends the encoding, so ".v2.lm" is dropped and "utf8_latn" keeps its
  // underscore.
  QTest::newRow("name split at the first dot and dash")
      << "serbian-utf8_latn.v2.lm" << QByteArray("\xEF\xBB\xBF") + lines.toUtf8() << "serbian"
      << "utf8_latn" << QStringList{"_", "те"} << QList<int>{1, 2};
  QByteArray utf16le("\xFF\xFE");
  QByteArray utf16be("\xFE\xFF");
  // Every character of `lines` lies in the basic plane, so each QChar is one UTF-16 code unit,
  // written here as two bytes in each byte order.
  for (QChar c : lines) {
    utf16le += char(c.unicode() & 0xFF);
    utf16le += char(c.unicode() >> 8);
    utf16be += char(c.unicode() >> 8);
    utf16be += char(c.unicode() & 0xFF);
  }
  // The byte order mark decides how the file is read, even though the name says cp1251.
  QTest::newRow("UTF-16 LE mark") << "ru-cp1251.lm" << utf16le << "ru"
                                  << "cp1251" << QStringList{"те", "про"} << QList<int>{2, 5};
  QTest::newRow("UTF-16 BE mark") << "ru-cp1251.lm" << utf16be << "ru"
                                  << "cp1251" << QStringList{"те", "про"} << QList<int>{2, 5};
  // The UTF-16 LE bytes without their mark, under a file name that says utf8; the row expects them
  // to be read as UTF-16 LE.
  QTest::newRow("utf8 without mark is read as UTF-16 LE") << "ru-utf8.lm" << utf16le.mid(2) << "ru"
                                                          << "utf8" << QStringList{"те", "про"} << QList<int>{2, 5};
  // With no mark and an encoding other than utf8, the bytes are read as Windows-1251.
  QTest::newRow("other without mark is Windows-1251") << "ru-cp1251.lm" << ToCp1251(lines) << "ru"
                                                      << "cp1251" << QStringList{"те", "про"} << QList<int>{2, 5};
  // The CR before each LF must not stay part of the n-gram, or "те" would not be found.
  QTest::newRow("CR LF lines") << "ru-x.lm"
                               << QByteArray("\xEF\xBB\xBF") + QString(lines).replace("\n", "\r\n").toUtf8() << "ru"
                               << "x" << QStringList{"те", "про"} << QList<int>{2, 5};
  QTest::newRow("repeated n-gram keeps its first rank") << "xx-utf8.lm"
                                                        << QByteArray(
                                                               "\xEF\xBB\xBF"
                                                               "ab\ncd\nab\n")
                                                        << "xx"
                                                        << "utf8" << QStringList{"ab", "cd"} << QList<int>{1, 2};
}

void TestLangDetect::fingerPrintFile() {
  QFETCH(QString, fileName);
  QFETCH(QByteArray, content);
  QFETCH(QString, language);
  QFETCH(QString, encoding);
  QFETCH(QStringList, nGrams);
  QFETCH(QList<int>, ranks);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  test::WriteFile(dir.filePath(fileName), content);
  // The same bytes under a .txt name must be passed over by the "*.lm" mask, so exactly one
  // fingerprint is loaded.
  test::WriteFile(dir.filePath(QStringLiteral("ignored.txt")), content);
  TLangDetect detector;
  QString error;
  QVERIFY2(detector.LoadFingerPrints(dir.path() + u'/', QStringLiteral("*.lm"), &error), qPrintable(error));
  QCOMPARE(detector.FingerPrintCount(), 1);
  const TFingerPrint& fingerPrint = detector.FingerPrints(0);
  QCOMPARE(fingerPrint.Language(), language);
  QCOMPARE(fingerPrint.Encoding(), encoding);
  // A freshly loaded fingerprint holds ClearedDelta until it is first compared.
  QCOMPARE(fingerPrint.Delta(), ClearedDelta);
  for (qsizetype i = 0; i < nGrams.size(); ++i) {
    qsizetype index = 0;
    QVERIFY2(fingerPrint.FindNGram(MakeNGram(nGrams[i]), index), qPrintable(nGrams[i]));
    QCOMPARE(fingerPrint.GetNGramRank(index), ranks[i]);
  }
}

void TestLangDetect::fingerPrintOrder() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.path() + u'/';
  // Written in the order zz, aa, mm; the check below expects them loaded in file name order.
  for (const char* name : {"zz-utf8.lm", "aa-utf8.lm", "mm-utf8.lm"})
    test::WriteFile(path + QLatin1String(name),
                    "\xEF\xBB\xBF"
                    "ab\n");
  TLangDetect detector;
  QString error;
  QVERIFY(detector.LoadFingerPrints(path, QStringLiteral("*.lm"), &error));
  QStringList order;
  for (qsizetype i = 0; i < detector.FingerPrintCount(); ++i) order.append(detector.FingerPrints(i).Language());
  QCOMPARE(order, (QStringList{"aa", "mm", "zz"}));

  TLangDetect none;
  // A folder that does not exist is not an error: loading succeeds with no fingerprints.
  QVERIFY(none.LoadFingerPrints(path + QStringLiteral("missing/"), QStringLiteral("*.lm"), &error));
  QCOMPARE(none.FingerPrintCount(), 0);
  QString nameEn;
  QString encoding;
  // With no fingerprints, detection returns null and reports the unknown language name.
  QCOMPARE(none.DetectLanguage(u"some words here", nameEn, encoding), nullptr);
  QCOMPARE(nameEn, UnknownLanguageName.toString());
}

void TestLangDetect::unreadableFilesAreErrors() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.path() + u'/';
  TLangDetect detector;
  QString error;
  // A missing table file fails, and its name appears in the error.
  QVERIFY(!detector.LoadLangList(path + QStringLiteral("missing.txt"), &error));
  QVERIFY(error.contains(QStringLiteral("missing.txt")));

  TFingerPrint missing(QStringLiteral("aa"), QStringLiteral("utf8"));
  error.clear();
  // LoadFromTable on a missing file fails the same way, naming the file.
  QVERIFY(!missing.LoadFromTable(path + QStringLiteral("aa-utf8.lm"), &error));
  QVERIFY(error.contains(QStringLiteral("aa-utf8.lm")));

  // A listed file that cannot be read stops the loading with its name.
  test::WriteFile(path + QStringLiteral("aa-utf8.lm"),
                  "\xEF\xBB\xBF"
                  "ab\n");
  QFile file(path + QStringLiteral("aa-utf8.lm"));
  // Leaves only the owner's write permission, so opening for reading should fail.
  QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
  // If the file still opens (for example when running as root), the failure below cannot be
  // produced, so the rest is skipped.
  if (file.open(QIODevice::ReadOnly)) QSKIP("a privileged user reads files without read permission");
  error.clear();
  QVERIFY(!detector.LoadFingerPrints(path, QStringLiteral("*.lm"), &error));
  QVERIFY(error.contains(QStringLiteral("aa-utf8.lm")));
  // A failed load keeps no fingerprints, not even partly loaded ones.
  QCOMPARE(detector.FingerPrintCount(), 0);
}

void TestLangDetect::distanceLimit_data() {
  QTest::addColumn<QByteArray>("fingerPrint");
  QTest::addColumn<int>("winner");
  QTest::addColumn<int>("delta");

  const int textNGrams = int(TextNGramLimit);
  // The random words' n-grams share nothing with "ж" and "жж", so every n-gram costs the penalty;
  // the row expects that full sum to leave no winner.
  QTest::newRow("nothing in common: unknown") << QByteArray(
                                                     "\xEF\xBB\xBF"
                                                     "ж\nжж\n")
                                              << -1 << textNGrams * MissingNGramPenalty;
  // Only "_" is shared, at rank 1 in both, costing 0; the row expects one penalty fewer to fall
  // under the limit and make fingerprint 0 the winner.
  QTest::newRow("word mark in common at the same rank") << QByteArray(
                                                               "\xEF\xBB\xBF"
                                                               "_\nжж\n")
                                                        << 0 << (textNGrams - 1) * MissingNGramPenalty;
}

void TestLangDetect::distanceLimit() {
  QFETCH(QByteArray, fingerPrint);
  QFETCH(int, winner);
  QFETCH(int, delta);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // The file name gives language "xx", encoding "utf8".
  test::WriteFile(dir.filePath(QStringLiteral("xx-utf8.lm")), fingerPrint);
  TLangDetect detector;
  QVERIFY(detector.LoadFingerPrints(dir.path() + u'/', QStringLiteral("*.lm")));
  detector.CreateTextNGram(WordsFromBlock(u'a', 26, 400));
  QCOMPARE(detector.TextNGrams().Count(), TextNGramLimit);
  QCOMPARE(detector.CompareNGram(), winner);
  QCOMPARE(detector.FingerPrints(0).Delta(), delta);
  // ClearText puts every fingerprint's Delta back to ClearedDelta and empties the text profile.
  detector.ClearText();
  QCOMPARE(detector.FingerPrints(0).Delta(), ClearedDelta);
  QCOMPARE(detector.TextNGrams().Count(), 0);
}

void TestLangDetect::profileMatchesReference_data() {
  QTest::addColumn<QString>("text");
  // Only the text is used; the case name becomes the row name.
  for (const TCase& c : ProfileCases()) QTest::newRow(qPrintable(c.Name)) << c.Text;
}

void TestLangDetect::profileMatchesReference() {
  QFETCH(QString, text);
  TLangDetect detector;
  detector.CreateTextNGram(text);
  // Equal maps mean the same n-grams, the same cut at TextNGramLimit and the same ranks, including
  // how ties are ordered.
  QCOMPARE(ProfileOf(detector.TextNGrams()), ReferenceProfile(text));
}

// Reuses the profile rows, so the same texts are also measured against the program's real
// fingerprints.
void TestLangDetect::distancesMatchReference_data() { profileMatchesReference_data(); }

void TestLangDetect::distancesMatchReference() {
  QFETCH(QString, text);
  // The Chinese and Japanese rows also exercise the rule that limits unspaced texts to
  // fingerprints of their own script.
  CompareWithReference(FProgram, text);
}

void TestLangDetect::distancesPastTheLimitMatchReference() {
  // Fingerprints that hold the text's n-grams at ranks far beyond the text's, so
  // that sums pass the limit part of the way through the text's n-grams, next to one
  // that shares nothing with the text and two that come close.
  const QString text = WordsFromBlock(u'a', 26, 400);
  TLangDetect profile;
  profile.CreateTextNGram(text);
  QStringList byRank(profile.TextNGrams().Count());
  for (const TNGramItem* item : profile.TextNGrams()) byRank[item->Count - 1] = NGramText(item->NGram);
  QStringList reversed = byRank;
  std::reverse(reversed.begin(), reversed.end());

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // Every n-gram moved from rank r to r + 2999, so each one costs 2999 and the sum passes the
  // limit partway through the list.
  WriteFingerPrint(dir.filePath(QStringLiteral("a-far.lm")), byRank, 3000);
  // Reversed, so the n-gram of text rank r sits at rank TextNGramLimit + 1 - r.
  WriteFingerPrint(dir.filePath(QStringLiteral("b-reversed.lm")), reversed, 1);
  WriteFingerPrint(dir.filePath(QStringLiteral("c-none.lm")), {QStringLiteral("ж"), QStringLiteral("жж")}, 1);
  // Two identical fingerprints at distance 0; with the strict comparison the first one, d, wins.
  WriteFingerPrint(dir.filePath(QStringLiteral("d-same.lm")), byRank, 1);
  WriteFingerPrint(dir.filePath(QStringLiteral("e-same.lm")), byRank, 1);
  WriteFingerPrint(dir.filePath(QStringLiteral("f-shifted.lm")), byRank.mid(40), 500);
  TLangDetect detector;
  QString error;
  QVERIFY2(detector.LoadFingerPrints(dir.path() + u'/', QStringLiteral("*.lm"), &error), qPrintable(error));
  // File names sort a to f, so the fingerprints take indexes 0 to 5 in that order (see
  // fingerPrintOrder).
  QCOMPARE(detector.FingerPrintCount(), 6);

  CompareWithReference(detector, text);
  // If the reference comparison failed, the exact values below would only repeat that failure.
  if (QTest::currentTestFailed()) return;
  QCOMPARE(detector.CompareNGram(), 3);  // the first of two equal fingerprints
  QCOMPARE(detector.FingerPrints(3).Delta(), 0);
  // Fingerprint c shares nothing with the text, so every n-gram costs the penalty, as in
  // distanceLimit.
  QCOMPARE(detector.FingerPrints(2).Delta(), int(TextNGramLimit) * MissingNGramPenalty);
  // Fingerprints a and f must stop just past the limit, by less than 3600 beyond it.
  for (int passing : {0, 5}) {
    const int delta = detector.FingerPrints(passing).Delta();
    QVERIFY2(delta > DistanceLimit && delta < DistanceLimit + 3600, qPrintable(QString::number(delta)));
  }
}

void TestLangDetect::languageTableLines() {
  TLangDetect detector;
  // The comment line and the empty line are skipped; fields are separated by ';' and trimmed; a
  // second code after '/' is an alternative; Alpha's last field is not a number, and Beta has only
  // its two names.
  detector.LoadLangLines({
      QStringLiteral("# English; Russian; 1; 2; 3; 4; number"),
      QString(),
      QStringLiteral("  Zeta ; Зета ; ze/zz ; zet ; ; zeta/zt ; 77 "),
      QStringLiteral("Alpha;Альфа;al;alp;alb;alpa;x"),
      QStringLiteral("Beta;Бета"),
  });
  QCOMPARE(detector.LanguageCount(), 3);
  QStringList order;
  for (qsizetype i = 0; i < detector.LanguageCount(); ++i) order.append(detector.Languages(i)->NameEn);
  // Languages are kept sorted by English name, whatever order the lines came in.
  QCOMPARE(order, (QStringList{"Alpha", "Beta", "Zeta"}));

  // Found through its alternative ISO 639-1 code, in upper case, so the lookup ignores case.
  const TLanguage* zeta = detector.FindLang(1, QStringLiteral("ZZ"));
  QVERIFY(zeta);
  // InnerId follows the order the lines were added (Zeta first), not the sorted position, where
  // Zeta comes last.
  QCOMPARE(zeta->InnerId, 0);
  QCOMPARE(zeta->NameRu, QStringLiteral("Зета"));
  // The expected fourth code is "zet", the same as the second; the lines below expect "zeta"
  // itself not to be found, while its alternative "zt" is.
  QCOMPARE(zeta->Name, (TLangNames{"ze", "zet", "", "zet"}));
  // Alpha's "x" is not a number and gives Code 0 (checked two lines below).
  QCOMPARE(zeta->Code, 77);
  QCOMPARE(detector.FindLang(4, QStringLiteral("zt")), zeta);
  QCOMPARE(detector.FindLang(4, QStringLiteral("zet")), zeta);
  QCOMPARE(detector.FindLang(4, QStringLiteral("zeta")), nullptr);
  // An empty code matches nothing, even though Zeta's third code is empty.
  QCOMPARE(detector.FindLang(3, QString()), nullptr);
  QCOMPARE(detector.FindLang(1, QStringLiteral("al"))->Code, 0);
  QCOMPARE(detector.FindLang(1, QStringLiteral("al"))->InnerId, 1);

  qsizetype index = -1;
  // The English-name lookup ignores case and gives the sorted index.
  QVERIFY(detector.FindNameEn(QStringLiteral("BETA"), index));
  QCOMPARE(index, 1);
  QVERIFY(!detector.FindNameEn(QStringLiteral("Gamma"), index));
  // On a miss, index is where the name would be inserted: "Gamma" comes after "Beta" and before
  // "Zeta".
  QCOMPARE(index, 2);

  detector.Clear();
  QCOMPARE(detector.LanguageCount(), 0);
  QCOMPARE(detector.FindLang(1, QStringLiteral("ze")), nullptr);
  // After Clear, InnerId numbering starts again at 0.
  QCOMPARE(detector.AddLang(QStringLiteral("Гамма"), QStringLiteral("Gamma"), 0, {})->InnerId, 0);
}

void TestLangDetect::findLang_data() {
  // Standards 1 to 4 choose among the four code fields; rows with 0 and 5 expect no match.
  QTest::addColumn<int>("standard");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("nameEn");  // empty: none

  QTest::newRow("ISO 639-1 upper case") << 1 << "RU"
                                        << "Russian";
  QTest::newRow("ISO 639-2/T") << 2 << "deu"
                               << "German";
  QTest::newRow("ISO 639-2/B") << 3 << "ger"
                               << "German";
  QTest::newRow("ISO 639-3") << 4 << "ukr"
                             << "Ukrainian";
  QTest::newRow("alternative country code") << 1 << "ua"
                                            << "Ukrainian";
  QTest::newRow("alternative withdrawn code") << 1 << "iw"
                                              << "Hebrew";
  QTest::newRow("alternative ISO 639-3") << 4 << "quz"
                                         << "Quechua";
  // A three-letter code asked for as standard 1 is not found, because each standard is searched
  // only in its own field.
  QTest::newRow("code of another standard") << 1 << "rus"
                                            << "";
  QTest::newRow("unknown code") << 1 << "xx"
                                << "";
  QTest::newRow("standard 0") << 0 << "ru"
                              << "";
  QTest::newRow("standard 5") << 5 << "ru"
                              << "";
}

void TestLangDetect::findLang() {
  QFETCH(int, standard);
  QFETCH(QString, code);
  QFETCH(QString, nameEn);

  const TLanguage* language = FProgram.FindLang(standard, code);
  QCOMPARE(language ? language->NameEn : QString(), nameEn);
}

void TestLangDetect::findInFingerPrints_data() {
  QTest::addColumn<int>("standard");
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("found");

  QTest::newRow("language with fingerprint") << 1 << "ru" << true;
  // An alternative ISO 639-1 code from the program's table also reaches a fingerprint.
  QTest::newRow("alternative code") << 1 << "by" << true;
  QTest::newRow("language with two fingerprints") << 1 << "sr" << true;
  QTest::newRow("language without fingerprint") << 1 << "ww" << false;
  QTest::newRow("unknown code") << 1 << "xx" << false;
}

void TestLangDetect::findInFingerPrints() {
  QFETCH(int, standard);
  QFETCH(QString, code);
  QFETCH(bool, found);

  // The program's models plus one language that has no fingerprint.
  TLangDetect detector;
  QString error;
  QVERIFY2(LoadProgramModels(detector, error), qPrintable(error));
  // An invented language added with codes but no fingerprint file, so only the "ww" row can tell
  // "in the table" apart from "has a fingerprint".
  detector.AddLang(QStringLiteral("Вымышленный"), QStringLiteral("Invented"), 0, {"ww", "www", "www", "www"});
  QCOMPARE(detector.FindInFigerPrints(standard, code), found);
}

void TestLangDetect::everyLanguageHasItsFingerPrints() {
  QSet<QString> withFingerPrint;
  for (qsizetype i = 0; i < FProgram.FingerPrintCount(); ++i) {
    const TFingerPrint& fingerPrint = FProgram.FingerPrints(i);
    qsizetype index = 0;
    // Each fingerprint's language, taken from its file name, must be an English name in the table;
    // the lookup ignores case.
    QVERIFY2(FProgram.FindNameEn(fingerPrint.Language(), index), qPrintable(fingerPrint.Language()));
    QVERIFY(fingerPrint.Encoding().startsWith(QStringLiteral("utf8")));
    QVERIFY(fingerPrint.NGrams().Count() > 0);
    withFingerPrint.insert(FProgram.Languages(index)->NameEn);
  }
  for (qsizetype i = 0; i < FProgram.LanguageCount(); ++i) {
    const TLanguage* language = FProgram.Languages(i);
    QVERIFY2(withFingerPrint.contains(language->NameEn), qPrintable(language->NameEn));
    // Every language needs an ISO 639-3 code, and that code must reach one of its fingerprints.
    QVERIFY2(!language->Name[3].isEmpty(), qPrintable(language->NameEn));
    QVERIFY2(FProgram.FindInFigerPrints(4, language->Name[3]), qPrintable(language->NameEn));
  }
}

void TestLangDetect::emptyTextIsUnknown() {
  // Filled with other values first, so the check shows that detection overwrites both outputs.
  QString nameEn = QStringLiteral("before");
  QString encoding = QStringLiteral("before");
  QCOMPARE(FProgram.DetectLanguage(u"", nameEn, encoding), nullptr);
  QCOMPARE(nameEn, UnknownLanguageName.toString());
  // The encoding is emptied when nothing is found.
  QCOMPARE(encoding, QString());
}

void TestLangDetect::scriptWithoutFingerPrint_data() {
  QTest::addColumn<int>("firstLetter");
  QTest::addColumn<int>("letters");

  // Each row gives the first code point and the letter count of a block whose script has no
  // fingerprint in the program's models.
  QTest::newRow("Cherokee") << 0x13A0 << 85;
  QTest::newRow("Canadian syllabics") << 0x1401 << 620;
  QTest::newRow("Runic") << 0x16A0 << 75;
  QTest::newRow("Tifinagh") << 0x2D30 << 56;
  QTest::newRow("Ogham") << 0x1681 << 26;
}

void TestLangDetect::scriptWithoutFingerPrint() {
  QFETCH(int, firstLetter);
  QFETCH(int, letters);

  QString nameEn;
  QString encoding;
  const QString text = WordsFromBlock(char16_t(firstLetter), letters, 600);
  // 600 random words in such a script must leave the language unknown, with no encoding.
  QCOMPARE(FProgram.DetectLanguage(text, nameEn, encoding), nullptr);
  QCOMPARE(nameEn, UnknownLanguageName.toString());
  QCOMPARE(encoding, QString());
}

void TestLangDetect::detectionRate_data() {
  SHELVIX_NEEDS_CORPUS();
  QTest::addColumn<QList<TCase>>("cases");

  // Both rows are measured against the same required rate.
  QTest::newRow("corpus books") << CorpusCases();
  QTest::newRow("written samples") << WrittenCases();
}

void TestLangDetect::detectionRate() {
  QFETCH(QList<TCase>, cases);
  QVERIFY(!cases.isEmpty());

  QStringList misses;
  for (const TCase& c : cases) {
    QString nameEn;
    QString encoding;
    const TLanguage* language = FProgram.DetectLanguage(c.Text, nameEn, encoding);
    // A miss is either no language at all, or one whose first code (the ISO 639-1 field) differs
    // from the case's code.
    if (!language || language->Name[0] != c.Language)
      misses.append(c.Name + QStringLiteral(" (") + c.Language + QStringLiteral(", ") + QString::number(c.Text.size()) +
                    QStringLiteral(" characters): ") + nameEn);
  }
  // The share of right answers; the QVERIFY above has already ruled out an empty list, so there is
  // no division by zero.
  const double rate = double(cases.size() - misses.size()) / double(cases.size());
  qInfo("%s: %lld of %lld right, %.1f%%", QTest::currentDataTag(), qlonglong(cases.size() - misses.size()),
        qlonglong(cases.size()), rate * 100.0);
  // Every miss is printed even when the rate passes, so a change in misses shows up in the log.
  for (const QString& miss : std::as_const(misses)) qInfo("  missed %s", qPrintable(miss));
  QVERIFY2(rate >= kRequiredRate, qPrintable(misses.join(QStringLiteral("; "))));
}

void TestLangDetect::candidates_data() {
  // Fingerprints of the text's own n-grams, each moved down by a number of ranks: a
  // move by k gives the distance k per n-gram. The best one is moved by 20.
  QTest::addColumn<QList<int>>("moves");
  // Inserting one more line before the last n-gram pushes it one rank further, adding 1 to that
  // fingerprint's distance.
  QTest::addColumn<bool>("oneRankMore");  // the last fingerprint's last n-gram one rank lower still
  QTest::addColumn<QStringList>("candidates");
  QTest::addColumn<TLangVerdict>("verdict");

  QTest::newRow("alone") << QList<int>{20, 40} << false << QStringList{"Alpha"} << TLangVerdict::ldvDecided;
  // With moves 20 and 21 over TextNGramLimit n-grams, the second distance is exactly 21/20 = 105%
  // of the best, and the row expects it to remain a candidate.
  QTest::newRow("exactly 105% of the best")
      << QList<int>{20, 21} << false << QStringList{"Alpha", "Beta"} << TLangVerdict::ldvDecided;
  QTest::newRow("one beyond 105%") << QList<int>{20, 21} << true << QStringList{"Alpha"} << TLangVerdict::ldvDecided;
  // Equal distances keep the order of the fingerprint files, which is by name.
  QTest::newRow("nearest first") << QList<int>{21, 20, 21} << false << QStringList{"Beta", "Alpha", "Gamma"}
                                 << TLangVerdict::ldvDecided;
  // Files load as alpha, beta, delta, epsilon, gamma, zeta; the four at 20 keep that order, then
  // Epsilon at 21, and Zeta at 30 is no candidate.
  QTest::newRow("five candidates decide")
      << QList<int>{20, 20, 20, 20, 21, 30} << false << QStringList{"Alpha", "Beta", "Delta", "Gamma", "Epsilon"}
      << TLangVerdict::ldvDecided;
  // A sixth candidate at 105% makes the verdict undecided, while the candidate list still holds
  // all six.
  QTest::newRow("six candidates cannot") << QList<int>{20, 20, 20, 20, 21, 21} << false
                                         << QStringList{"Alpha", "Beta", "Delta", "Gamma", "Epsilon", "Zeta"}
                                         << TLangVerdict::ldvUndecided;
}

void TestLangDetect::candidates() {
  QFETCH(QList<int>, moves);
  QFETCH(bool, oneRankMore);
  QFETCH(QStringList, candidates);
  QFETCH(TLangVerdict, verdict);

  const QString text = WordsFromBlock(u'a', 26, 400);
  TLangDetect profile;
  profile.CreateTextNGram(text);
  // The profile must be full, so every fingerprint shares every n-gram and each distance equals
  // move × TextNGramLimit.
  QCOMPARE(profile.TextNGrams().Count(), TextNGramLimit);
  QStringList byRank(profile.TextNGrams().Count());
  for (const TNGramItem* item : profile.TextNGrams()) byRank[item->Count - 1] = NGramText(item->NGram);

  const QStringList names = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"};
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QStringList table;
  for (qsizetype i = 0; i < moves.size(); ++i) {
    QStringList nGrams = byRank;
    // "#" goes before the last n-gram, pushing only that n-gram one rank down.
    if (oneRankMore && i == moves.size() - 1) nGrams.insert(nGrams.size() - 1, QStringLiteral("#"));
    WriteFingerPrint(dir.filePath(names[i].toLower() + QStringLiteral("-utf8.lm")), nGrams, 1 + moves[i]);
    // A table line with the English name, an empty Russian name and a two-letter code, so each
    // fingerprint's language is in the table.
    table.append(names[i] + QStringLiteral(";;") + names[i].left(2).toLower());
  }
  TLangDetect detector;
  detector.LoadLangLines(table);
  QVERIFY(detector.LoadFingerPrints(dir.path() + u'/', QStringLiteral("*.lm")));

  QString nameEn;
  QString encoding;
  const TLanguage* best = detector.DetectLanguage(text, nameEn, encoding);
  QVERIFY(best);
  // The best language must lead the candidate list.
  QCOMPARE(best->NameEn, candidates.first());
  QStringList found;
  for (const TLanguage* language : detector.Candidates()) found.append(language->NameEn);
  QCOMPARE(found, candidates);
  QCOMPARE(detector.Verdict(), verdict);
  // IsCandidate must match the list for every language in the table, not only for the candidates.
  for (qsizetype i = 0; i < detector.LanguageCount(); ++i) {
    const TLanguage* language = detector.Languages(i);
    QCOMPARE(detector.IsCandidate(*language), candidates.contains(language->NameEn));
  }
}

void TestLangDetect::agreement_data() {
  SHELVIX_NEEDS_CORPUS();
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("declared");
  QTest::addColumn<TLangVerdict>("verdict");
  QTest::addColumn<bool>("candidate");

  // Long texts: each written sample decides for its own language...
  const QList<TCase> written = WrittenCases();
  // Each written sample, declared in its own language, must be decided and count as a candidate.
  for (const TCase& c : written)
    QTest::addRow("written %s", qPrintable(c.Name)) << c.Text << c.Language << TLangVerdict::ldvDecided << true;
  // ...and not for a close relative declared instead.
  const auto writtenText = [&written](const char* language) {
    // Every language in the relatives list below has a written sample, so the found iterator is
    // never end().
    const auto found = std::find_if(written.begin(), written.end(),
                                    [language](const TCase& c) { return c.Language == QLatin1String(language); });
    return found->Text;
  };
  // Pairs of a sample's language and a relative declared instead; the rows expect a decided
  // verdict in which the relative is not a candidate.
  const QList<std::pair<const char*, const char*>> relatives = {
      {"ru", "uk"}, {"ru", "be"}, {"be", "uk"}, {"be", "ru"}, {"sr", "bg"}, {"es", "pt"},
      {"pt", "es"}, {"cs", "sk"}, {"pl", "cs"}, {"it", "es"}, {"nl", "de"},
  };
  for (const auto& [language, declared] : relatives)
    QTest::addRow("written %s declared %s", language, declared)
        << writtenText(language) << QString::fromLatin1(declared) << TLangVerdict::ldvDecided << false;

  // Corpus books whose declared language is a near-best candidate, not the best.
  const QString books = test::CorpusBooksDir();
  QTest::newRow("Ukrainian book, nearest Rusyn")
      << BodySample(books + QStringLiteral("fbe-next_uk-regression.fb2")) << "uk" << TLangVerdict::ldvDecided << true;
  QTest::newRow("short English book, nearest Scots")
      << BodySample(books + QStringLiteral("fb2c_with_cover.fb2")) << "en" << TLangVerdict::ldvDecided << true;
  QTest::newRow("long Russian book declared Ukrainian")
      << BodySample(books + QStringLiteral("fbreaderj_karenina.fb2")) << "uk" << TLangVerdict::ldvDecided << false;

  // Han characters with a few Latin words are compared with the Chinese and Japanese
  // fingerprints only, so the Latin words bring no other language near.
  QTest::newRow("Han characters with Latin words")
      << BodySample(books + QStringLiteral("coolreader_help_template_zh_cn.fb2")) << "zh" << TLangVerdict::ldvDecided
      << true;
  QTest::newRow("Han characters with Latin words declared English")
      << BodySample(books + QStringLiteral("coolreader_help_template_zh_cn.fb2")) << "en" << TLangVerdict::ldvDecided
      << false;

  // Texts that cannot decide.
  QTest::newRow("short: four words") << QStringLiteral("мой дядя самых честных") << "de" << TLangVerdict::ldvUndecided
                                     << false;
  QTest::newRow("empty") << QString() << "ru" << TLangVerdict::ldvUndecided << false;
  // A script without fingerprints gives ldvUnknown rather than ldvUndecided.
  QTest::newRow("script without fingerprint")
      << WordsFromBlock(0x13A0, 85, 600) << "ru" << TLangVerdict::ldvUnknown << false;
}

void TestLangDetect::agreement() {
  QFETCH(QString, text);
  QFETCH(QString, declared);
  QFETCH(TLangVerdict, verdict);
  QFETCH(bool, candidate);

  // The declared code is looked up as ISO 639-1, so every code in the rows must be in the
  // program's table.
  const TLanguage* language = FProgram.FindLang(1, declared);
  QVERIFY(language);
  QString nameEn;
  QString encoding;
  const TLanguage* best = FProgram.DetectLanguage(text, nameEn, encoding);
  QStringList candidates;
  // The candidate names go into the failure message, along with the best name.
  for (const TLanguage* near : FProgram.Candidates()) candidates.append(near->NameEn);
  const QString found = nameEn + QStringLiteral(", candidates: ") + candidates.join(QStringLiteral(", "));
  QVERIFY2(FProgram.Verdict() == verdict, qPrintable(found));
  QVERIFY2(FProgram.IsCandidate(*language) == candidate, qPrintable(found));
  // The candidate list and IsCandidate must agree on the declared language.
  QCOMPARE(candidates.contains(language->NameEn), candidate);
  if (verdict == TLangVerdict::ldvDecided) {
    QVERIFY(best);
    // When decided, the best language heads the candidate list.
    QCOMPARE(candidates.first(), best->NameEn);
  }
}

// Fingerprints of the text's own n-grams moved down by a number of ranks, as in
// candidates, for Asturian, Italian and Spanish (in that file order): a declared close
// relative of the best language agrees up to 115% of the best distance, either way
// round; a language that is no relative needs to be a candidate.
void TestLangDetect::closeRelatives_data() {
  QTest::addColumn<QList<int>>("moves");  // Asturian, Italian, Spanish
  QTest::addColumn<bool>("oneRankMore");  // Asturian's last n-gram one rank lower still
  QTest::addColumn<QString>("declared");
  QTest::addColumn<bool>("candidate");
  QTest::addColumn<bool>("agrees");

  // Asturian at 22 against Spanish at 20 is 110%, beyond the 105% candidate range but within 115%.
  QTest::newRow("relative at 110%") << QList<int>{22, 40, 20} << false << "ast" << false << true;
  QTest::newRow("relative at exactly 115%") << QList<int>{23, 40, 20} << false << "ast" << false << true;
  // The extra rank moves Asturian just past 23/20, so it no longer agrees.
  QTest::newRow("relative one beyond 115%") << QList<int>{23, 40, 20} << true << "ast" << false << false;
  QTest::newRow("either way round") << QList<int>{20, 40, 22} << false << "es" << false << true;
  // Italian at 110% is neither a candidate nor within the relatives' allowance.
  QTest::newRow("no relative at 110%") << QList<int>{40, 22, 20} << false << "it" << false << false;
  // Italian at 21 against 20 is 105%, a candidate, and so it agrees.
  QTest::newRow("a candidate needs no relative") << QList<int>{40, 21, 20} << false << "it" << true << true;
  QTest::newRow("the best one") << QList<int>{22, 40, 20} << false << "es" << true << true;
}

void TestLangDetect::closeRelatives() {
  QFETCH(QList<int>, moves);
  QFETCH(bool, oneRankMore);
  QFETCH(QString, declared);
  QFETCH(bool, candidate);
  QFETCH(bool, agrees);

  const QString text = WordsFromBlock(u'a', 26, 400);
  TLangDetect profile;
  profile.CreateTextNGram(text);
  QStringList byRank(profile.TextNGrams().Count());
  for (const TNGramItem* item : profile.TextNGrams()) byRank[item->Count - 1] = NGramText(item->NGram);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QStringList names = {"asturian", "italian", "spanish"};
  for (qsizetype i = 0; i < names.size(); ++i) {
    QStringList nGrams = byRank;
    if (oneRankMore && i == 0) nGrams.insert(nGrams.size() - 1, QStringLiteral("#"));
    WriteFingerPrint(dir.filePath(names[i] + QStringLiteral("-utf8.lm")), nGrams, 1 + moves[i]);
  }
  TLangDetect detector;
  // Asturian has no ISO 639-1 code, so it is looked up by its ISO 639-3 code.
  detector.LoadLangLines({"Asturian;;;ast;ast;ast", "Italian;;it;ita;ita;ita", "Spanish;;es;spa;spa;spa"});
  QVERIFY(detector.LoadFingerPrints(dir.path() + u'/', QStringLiteral("*.lm")));
  // Tries the code as ISO 639-3 first ("ast"), then as ISO 639-1 ("it", "es").
  const TLanguage* language =
      detector.FindLang(4, declared) ? detector.FindLang(4, declared) : detector.FindLang(1, declared);
  QVERIFY(language);

  QString nameEn;
  QString encoding;
  QVERIFY(detector.DetectLanguage(text, nameEn, encoding));
  QCOMPARE(detector.Verdict(), TLangVerdict::ldvDecided);
  QCOMPARE(detector.IsCandidate(*language), candidate);
  QCOMPARE(detector.Agrees(*language), agrees);
}

void TestLangDetect::textScript_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<TTextScript>("script");

  QTest::newRow("Chinese") << QString(kChineseText) << TTextScript::tsHan;
  QTest::newRow("Chinese with Latin words") << QString(kChineseWithLatin) << TTextScript::tsHan;
  // Three code points outside the basic plane, each stored as a surrogate pair.
  QTest::newRow("Han beyond the basic plane") << QStringLiteral("\U00020000\U00020001\U00020002") << TTextScript::tsHan;
  QTest::newRow("Japanese") << QString(kJapaneseText) << TTextScript::tsJapanese;
  // Mostly Han characters with a single kana, which is enough for tsJapanese.
  QTest::newRow("Japanese heading with one kana")
      << QStringLiteral("東京都立中央図書館の利用案内") << TTextScript::tsJapanese;
  QTest::newRow("katakana alone") << QStringLiteral("コンピューター") << TTextScript::tsJapanese;
  QTest::newRow("Thai") << QString(kThaiText) << TTextScript::tsThai;
  QTest::newRow("Lao") << QStringLiteral("ພາສາລາວ") << TTextScript::tsLao;
  QTest::newRow("Khmer") << QStringLiteral("ភាសាខ្មែរ") << TTextScript::tsKhmer;
  QTest::newRow("Myanmar") << QStringLiteral("မြန်မာဘာသာ") << TTextScript::tsMyanmar;
  QTest::newRow("Tibetan") << QStringLiteral("བོད་ཡིག") << TTextScript::tsTibetan;
  QTest::newRow("Russian") << QStringLiteral("мама мыла раму") << TTextScript::tsSpaced;
  // Hangul written with blanks counts as a spaced script.
  QTest::newRow("Korean, written with blanks") << QStringLiteral("한국어 문장입니다") << TTextScript::tsSpaced;
  // A few Han characters inside English text do not change the script.
  QTest::newRow("a few Han characters in English")
      << QStringLiteral("the word 中国 means China in this English sentence") << TTextScript::tsSpaced;
  // With no letters at all, the script is tsSpaced.
  QTest::newRow("no letters") << QStringLiteral("12, 34. — !") << TTextScript::tsSpaced;
}

void TestLangDetect::textScript() {
  QFETCH(QString, text);
  QFETCH(TTextScript, script);
  QCOMPARE(TextScript(text), script);
}

// Texts in scripts written without blanks between words get their language, and a
// declared language of another script does not agree with them.
void TestLangDetect::unspacedScripts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("declared");
  QTest::addColumn<QString>("detected");
  QTest::addColumn<bool>("agrees");

  QTest::newRow("Chinese declared Chinese") << QString(kChineseText) << "zh"
                                            << "zh" << true;
  QTest::newRow("Chinese declared English") << QString(kChineseText) << "en"
                                            << "zh" << false;
  QTest::newRow("Chinese with Latin words declared English") << QString(kChineseWithLatin) << "en"
                                                             << "zh" << false;
  QTest::newRow("Chinese with Latin words declared Chinese") << QString(kChineseWithLatin) << "zh"
                                                             << "zh" << true;
  QTest::newRow("Chinese declared Japanese") << QString(kChineseText) << "ja"
                                             << "zh" << false;
  QTest::newRow("Japanese declared Chinese") << QString(kJapaneseText) << "zh"
                                             << "ja" << false;
  QTest::newRow("Japanese declared Japanese") << QString(kJapaneseText) << "ja"
                                              << "ja" << true;
  QTest::newRow("Thai declared English") << QString(kThaiText) << "en"
                                         << "th" << false;
  QTest::newRow("Thai declared Thai") << QString(kThaiText) << "th"
                                      << "th" << true;
}

void TestLangDetect::unspacedScripts() {
  QFETCH(QString, text);
  QFETCH(QString, declared);
  QFETCH(QString, detected);
  QFETCH(bool, agrees);

  const TLanguage* language = FProgram.FindLang(1, declared);
  QVERIFY(language);
  QString nameEn;
  QString encoding;
  // The text is lower-cased before detection, as the corpus and written samples are.
  const TLanguage* best = FProgram.DetectLanguage(text.toLower(), nameEn, encoding);
  QStringList candidates;
  // Candidates are listed by their first code to match the detected column.
  for (const TLanguage* near : FProgram.Candidates()) candidates.append(near->Name[0]);
  const QString found = nameEn + QStringLiteral(", candidates: ") + candidates.join(QStringLiteral(", "));
  QVERIFY2(best && best->Name[0] == detected, qPrintable(found));
  QVERIFY2(FProgram.Verdict() == TLangVerdict::ldvDecided, qPrintable(found));
  // Agrees must hold for the declared language of the same script and fail for any other script.
  QVERIFY2(FProgram.Agrees(*language) == agrees, qPrintable(found));
}

// A detection worked out beside the detector (as the run's workers do) leaves the
// detector as it was, and taken over it gives what detecting in place gives: the
// language, the verdict, the candidates and the text's profile.
void TestLangDetect::detectionAsideIsTheSame() {
  // Includes an empty text, a very short one and the random-letter text.
  const QStringList texts{QString(), QStringLiteral("мама мыла раму и пила чай с вареньем, а потом читала книгу вслух"),
                          QStringLiteral("the quick brown fox jumps over the lazy dog again and again "
                                         "while the children watch it from the garden"),
                          QStringLiteral("ab"), WordsFromBlock(u'a', 26, 400)};
  // Captures FProgram's last answer, verdict, candidate names and profile (n-gram plus rank) as
  // strings, so whole states can be compared at once.
  auto state = [this](const TLanguage* found) {
    QStringList profile, candidates;
    for (const TNGramItem* item : FProgram.TextNGrams())
      profile << NGramText(item->NGram) + QString::number(item->Count);
    for (const TLanguage* language : FProgram.Candidates()) candidates << language->NameEn;
    return QStringList{found ? found->NameEn : QStringLiteral("-"), QString::number(int(FProgram.Verdict())),
                       candidates.join(u','), profile.join(u' ')};
  };
  for (const QString& text : texts) {
    QString nameEn, encoding, nameEnAside, encodingAside;
    const TLanguage* found = FProgram.DetectLanguage(text, nameEn, encoding);
    const QStringList inPlace = state(found);
    // Another text worked out aside changes nothing.
    const TLangDetection other = FProgram.Analyze(QStringLiteral("ein ganz anderer deutscher Text über etwas"));
    // Analyze must leave FProgram's state exactly as the in-place detection left it.
    QCOMPARE(state(found), inPlace);
    const TLangDetection aside = FProgram.Analyze(text);
    // Adopting the other text first changes FProgram's state, so the next line can show that
    // adopting `aside` restores it completely.
    FProgram.Adopt(other, nameEnAside, encodingAside);
    QCOMPARE(state(FProgram.Adopt(aside, nameEnAside, encodingAside)), inPlace);
    // The name and encoding filled in by Adopt must equal those from DetectLanguage.
    QCOMPARE(nameEnAside, nameEn);
    QCOMPARE(encodingAside, encoding);
  }
}

// Runs the tests with a QCoreApplication, no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLangDetect)
#include "tst_langdetect.moc"
