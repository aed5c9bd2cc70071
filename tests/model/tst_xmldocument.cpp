// The XML document service: node handles and lists, white space on load, layout and
// encoding on save, and safe parsing of hostile or broken input.

#include "TestFiles.h"
#include "TestPaths.h"
#include "xml/XmlDocument.h"
#include "xml/XmlRepair.h"
#include "xml/XmlSchema.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

using namespace shelvix;
using namespace shelvix::test;

namespace {

const QString kFb2 = QString::fromLatin1(kFb2NamespaceUri);
const QString kXlink = QString::fromLatin1(kXlinkNamespaceUri);

// A root with the FictionBook namespace as default and xlink as "l".
QString Book(const QString& inner) {
  // QString::arg with several arguments fills all placeholders in one pass, so a percent sequence
  // inside the inserted fragment is not expanded again. The inner markup goes in unescaped, so
  // tests pass XML fragments here, and the "l" prefix is bound for any of them.
  return QStringLiteral("<FictionBook xmlns=\"%1\" xmlns:l=\"%2\">%3</FictionBook>").arg(kFb2, kXlink, inner);
}

// The white-space setting has to be made before LoadFromXml, because blank text is dropped or kept
// while the text is parsed. blankTextOnLoad gets different child counts from the same text
// depending on this flag.
TXmlDocument Parsed(const QString& text, bool preserveWhiteSpace = false) {
  TXmlDocument doc;
  doc.SetPreserveWhiteSpace(preserveWhiteSpace);
  doc.LoadFromXml(text);
  return doc;
}

// Element children by path of names below the root ("body/section/p").
TXmlNode Path(const TXmlDocument& doc, const QString& path) {
  // An empty path returns the root itself, and SkipEmptyParts makes "a//b" the same as "a/b". Each
  // step takes the first child whose qualified name matches, so prefixed elements must be named
  // with their prefix, as in "description/title-info/x:note".
  TXmlNode n = doc.DocumentElement();
  for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) n = n.ChildNodes().FindNode(name);
  return n;
}

QStringList ChildNames(const TXmlNode& node) {
  QStringList names;
  // The walk follows sibling links, so it lists every child node, not only elements; the tests
  // feed it element-only content. The loop ends when NextSibling gives a null handle, which
  // converts to false.
  for (TXmlNode c = node.FirstChild(); c; c = c.NextSibling()) names << c.NodeName();
  return names;
}

// Records what libxml2 asks the entity loader for, and what the program's loader answers.
struct TLoaderSpy {
  // The members are static because libxml2 calls the loader through a plain function pointer that
  // carries no object. They are shared by every spy, so the tests use one spy at a time and clear
  // the lists in its constructor.
  static inline QStringList asked;
  static inline QStringList handedOut;
  static inline xmlExternalEntityLoader inner = nullptr;
  // Every request is recorded in asked, but a name reaches handedOut only when the program's
  // loader actually returned an input. The tests require handedOut to stay empty, meaning nothing
  // was ever supplied to the parser.
  static xmlParserInputPtr Load(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    // A null URL falls back to the public id, and a request with neither is recorded as an empty
    // string, so each call adds exactly one entry.
    asked << QString::fromUtf8(url ? url : (id ? id : ""));
    xmlParserInputPtr input = inner(url, id, ctxt);
    if (input) handedOut << asked.last();
    return input;
  }
  // Order matters here: a TXmlDocument is built first so the program has put its own loader in
  // place. Only then is the current loader saved as inner and wrapped, so the spy reports the
  // program's answers rather than libxml2's defaults.
  TLoaderSpy() {
    TXmlDocument warmUp;  // installs the program's loader
    asked.clear();
    handedOut.clear();
    inner = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(&TLoaderSpy::Load);
  }
  // Putting the saved loader back keeps the spy from affecting later tests in the same run.
  ~TLoaderSpy() { xmlSetExternalEntityLoader(inner); }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows for the slot of
// the same name, which reads them with QFETCH.
class TestXmlDocument : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void addChildTakesNamespaceInScope_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("name");
    // The uri column doubles as an outcome: "!" marks a row where AddChild must throw, and any
    // other value is the namespace the new child must get.
    QTest::addColumn<QString>("uri");  // "!" means: refused
    const QString prefixed = QStringLiteral("<fb:FictionBook xmlns:fb=\"%1\"/>").arg(kFb2);
    QTest::newRow("default namespace") << Book("") << "body" << kFb2;
    QTest::newRow("declared prefix") << Book("") << "l:link" << kXlink;
    QTest::newRow("undeclared prefix") << Book("") << "x:body"
                                       << "!";
    QTest::newRow("prefixed book") << prefixed << "fb:body" << kFb2;
    // With no default namespace in scope, an unprefixed child gets the empty URI, and the round
    // trip below must not add an undeclaration for it.
    QTest::newRow("no default namespace") << prefixed << "body"
                                          << "";
  }
  void addChildTakesNamespaceInScope() {
    QFETCH(QString, root);
    QFETCH(QString, name);
    QFETCH(QString, uri);
    TXmlDocument doc = Parsed(root);
    const TXmlNode parent = doc.DocumentElement();
    // When AddChild refuses an undeclared prefix, the parent must also be left with no children,
    // so a failed call never leaves a half-built element in the tree.
    if (uri == QLatin1String("!")) {
      QVERIFY_THROWS_EXCEPTION(TXmlError, parent.AddChild(name));
      QCOMPARE(parent.HasChildNodes(), false);
      return;
    }
    const TXmlNode child = parent.AddChild(name);
    QCOMPARE(child.NodeName(), name);
    QCOMPARE(child.NamespaceURI(), uri);
    // Written and read again, the element is the same element.
    TXmlDocument again = Parsed(doc.Xml());
    QCOMPARE(again.DocumentElement().FirstChild().NamespaceURI(), uri);
    // Under a default namespace, a child placed in no namespace would have to be written with
    // xmlns="". Its absence confirms the child took the in-scope default.
    QVERIFY(!again.Xml().contains(QLatin1String("xmlns=\"\"")));
  }

  void addChildAtPosition_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("order");
    // Worked example for the rows: with children a, b, c, position 2 places "new" before c. Both
    // -1 and a position past the count (10 against 3 children) append at the end.
    QTest::newRow("first") << 0 << QStringList{"new", "a", "b", "c"};
    QTest::newRow("middle") << 2 << QStringList{"a", "b", "new", "c"};
    QTest::newRow("append") << -1 << QStringList{"a", "b", "c", "new"};
    QTest::newRow("past the end") << 10 << QStringList{"a", "b", "c", "new"};
  }
  void addChildAtPosition() {
    QFETCH(int, position);
    QFETCH(QStringList, order);
    TXmlDocument doc = Parsed(Book("<a/><b/><c/>"));
    doc.DocumentElement().AddChild("new", position);
    QCOMPARE(ChildNames(doc.DocumentElement()), order);
  }

  void insertMovesNode_data() {
    QTest::addColumn<QString>("move");  // path of the node to insert into <list>
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<QStringList>("otherAfter");
    // Insert moves a node that is already in the tree. Taking c to index 0 gives c, a, b, and the
    // "onto itself" row puts b back at its own index, leaving the order unchanged.
    QTest::newRow("last to front") << "list/c" << 0 << QStringList{"c", "a", "b"} << QStringList{"x"};
    QTest::newRow("front to end") << "list/a" << -1 << QStringList{"b", "c", "a"} << QStringList{"x"};
    QTest::newRow("onto itself") << "list/b" << 1 << QStringList{"a", "b", "c"} << QStringList{"x"};
    QTest::newRow("from elsewhere") << "other/x" << 1 << QStringList{"a", "x", "b", "c"} << QStringList{};
  }
  void insertMovesNode() {
    QFETCH(QString, move);
    QFETCH(int, index);
    QFETCH(QStringList, listAfter);
    QFETCH(QStringList, otherAfter);
    TXmlDocument doc = Parsed(Book("<list><a/><b/><c/></list><other><x/></other>"));
    const TXmlNode list = Path(doc, "list");
    // The node is detached from its old parent before insertion, as the otherAfter column shows
    // for the "from elsewhere" row, where <other> ends up empty.
    list.ChildNodes().Insert(index, Path(doc, move));
    QCOMPARE(ChildNames(list), listAfter);
    QCOMPARE(ChildNames(Path(doc, "other")), otherAfter);
  }

  // InsertBefore and Take work by sibling links: the same moves as by index, and a node
  // that is not the list's own is neither a place nor taken.
  void insertBeforeAndTake() {
    // The attribute k on <a> is used further down to show that attribute lists and child lists are
    // kept apart by Take.
    TXmlDocument doc = Parsed(Book("<list><a k='v'/><b/><c/></list><other><x/></other>"));
    const TXmlNode list = Path(doc, "list");
    const TXmlNodeList children = list.ChildNodes();
    // InsertBefore(reference, node) puts the node before the reference. Moving c before a turns a,
    // b, c into c, a, b.
    children.InsertBefore(Path(doc, "list/a"), Path(doc, "list/c"));
    QCOMPARE(ChildNames(list), (QStringList{"c", "a", "b"}));
    // A null reference means append, so x leaves <other> and becomes the last child of <list>.
    children.InsertBefore(TXmlNode(), Path(doc, "other/x"));
    QCOMPARE(ChildNames(list), (QStringList{"c", "a", "b", "x"}));
    // <other> is a sibling of <list>, not one of its children, so it cannot serve as the
    // reference. The call throws and the next check confirms the order did not change.
    QVERIFY_THROWS_EXCEPTION(TXmlError, children.InsertBefore(Path(doc, "other"), Path(doc, "list/a")));
    QCOMPARE(ChildNames(list), (QStringList{"c", "a", "b", "x"}));
    const TXmlNode b = Path(doc, "list/b");
    // Take only detaches a node that belongs to this list. Here the list belongs to <other>, so b
    // stays where it is and the result is false.
    QVERIFY(!Path(doc, "other").ChildNodes().Take(b));
    const TXmlNode a = Path(doc, "list/a");
    const TXmlNode k = a.AttributeNodes()[0];
    // An attribute node is not in the element's child list, so only the attribute list can take
    // it. Once it is taken, HasAttribute reports it gone.
    QVERIFY(!a.ChildNodes().Take(k));  // an attribute is no child
    QVERIFY(a.AttributeNodes().Take(k));
    QVERIFY(!a.HasAttribute("k"));
    QVERIFY(children.Take(b));
    // The second Take returns false because b is no longer in the list. It is not an error.
    QVERIFY(!children.Take(b));
    QCOMPARE(ChildNames(list), (QStringList{"c", "a", "x"}));
    // The handle to a taken node stays valid, so b can be put back, here before x, giving c, a, b,
    // x.
    children.InsertBefore(Path(doc, "list/x"), b);  // a taken node goes back
    QCOMPARE(ChildNames(list), (QStringList{"c", "a", "b", "x"}));
  }

  void insertRefusesWhatCannotGoThere() {
    TXmlDocument doc = Parsed(Book("<list><a><b/></a></list>"));
    TXmlDocument other = Parsed(Book("<y/>"));
    const TXmlNodeList inner = Path(doc, "list/a/b").ChildNodes();
    // Inserting <list> below its own descendant <b> would make the tree a cycle, so it must throw.
    // A node owned by another document and an attribute node are refused the same way.
    QVERIFY_THROWS_EXCEPTION(TXmlError, inner.Insert(0, Path(doc, "list")));  // an ancestor
    QVERIFY_THROWS_EXCEPTION(TXmlError, inner.Insert(0, Path(other, "y")));   // another document
    QVERIFY_THROWS_EXCEPTION(TXmlError, inner.Insert(0, doc.DocumentElement().AttributeNodes()[0]));
    // After the three refused inserts the tree is exactly as parsed.
    QCOMPARE(ChildNames(Path(doc, "list")), QStringList{"a"});
  }

  void removedNodesStayUsable() {
    TXmlDocument doc = Parsed(Book("<list><a>one</a><b>two</b><c/></list><other/>"));
    const TXmlNodeList list = Path(doc, "list").ChildNodes();
    const TXmlNode a = list.FindNode("a");
    // Remove returns the index the node had, here 0, and -1 once the node is no longer in the
    // list.
    QCOMPARE(list.Remove(a), 0);
    QCOMPARE(list.Remove(a), -1);
    // Delete by name removes the first match and reports whether anything was removed. Delete(5)
    // is past the end and removes nothing.
    QVERIFY(list.Delete("b"));
    QVERIFY(!list.Delete("b"));
    QVERIFY(!list.Delete(5));
    // The list handle was obtained before these calls, and its operations still act on the element
    // itself, as the fresh path lookup shows.
    QCOMPARE(ChildNames(Path(doc, "list")), QStringList{"c"});
    // The taken-out node still answers and can go back into the tree.
    QCOMPARE(a.NodeValue(), std::optional<QString>("one"));
    // A removed node keeps its subtree, so it can be added to another parent with its text "one"
    // intact.
    Path(doc, "other").ChildNodes().Add(a);
    QCOMPARE(Path(doc, "other/a").Text(), QString("one"));
    list.Clear();
    // After Clear, both the list handle and a fresh lookup of <list> see no children.
    QCOMPARE(list.Count(), 0);
    QVERIFY(!Path(doc, "list").HasChildNodes());
  }

  void listLookups() {
    TXmlDocument doc = Parsed(Book("<a/><l:b/><a/>"));
    const TXmlNodeList list = doc.DocumentElement().ChildNodes();
    QCOMPARE(list.Count(), 3);
    // Lookups compare qualified names, so "l:b" finds the element at index 1 while a bare "b"
    // finds nothing.
    QCOMPARE(list.IndexOf(list.FindNode("l:b")), 1);
    QCOMPARE(list.IndexOf(list[2]), 2);
    QVERIFY(list.FindNode("b").IsNull());  // names are compared qualified
    // An out-of-range index, above or below the bounds, gives a null node instead of throwing.
    QVERIFY(list.Nodes(3).IsNull());
    QVERIFY(list.Nodes(-1).IsNull());
    // Delete(0) removes the first <a>, leaving l:b first and the second <a> after it.
    QVERIFY(list.Delete(0));
    QCOMPARE(ChildNames(doc.DocumentElement()), (QStringList{"l:b", "a"}));
  }

  void attributes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");
    // Attribute names are resolved through the document's own prefixes. "l:href" matches, but
    // "xlink:href" does not, because that prefix is not declared even though the namespace is
    // bound under "l".
    QTest::newRow("prefixed") << "l:href" << true << "#cover";
    QTest::newRow("prefix not declared") << "xlink:href" << false << "";
    // A bare "href" does not match the namespaced l:href, because an unprefixed attribute name has
    // no namespace.
    QTest::newRow("same local name, no namespace") << "href" << false << "";
    // The value is returned decoded: "a &amp; b" in the markup reads as "a & b".
    QTest::newRow("plain") << "name" << true << "a & b";
    // The xml prefix needs no declaration; the XML namespace rules bind it implicitly.
    QTest::newRow("xml prefix") << "xml:lang" << true << "ru";
    QTest::newRow("absent") << "id" << false << "";
  }
  void attributes() {
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(QString, value);
    TXmlDocument doc = Parsed(Book("<image l:href=\"#cover\" name=\"a &amp; b\" xml:lang=\"ru\"/>"));
    const TXmlNode image = Path(doc, "image");
    QCOMPARE(image.HasAttribute(name), present);
    // Attribute returns nullopt for a missing attribute, which keeps it apart from one that is
    // present with an empty value.
    QCOMPARE(image.Attribute(name), present ? std::optional<QString>(value) : std::nullopt);
  }

  void setAttribute() {
    TXmlDocument doc = Parsed(Book("<image l:href=\"#old\"/>"));
    const TXmlNode image = Path(doc, "image");
    // Setting an attribute that already exists replaces its value, so the element ends with two
    // attributes, l:href and alt, not three.
    image.SetAttribute("l:href", "#new");
    // Markup characters in the value are escaped when written. The re-parse below gets back
    // exactly <"&">.
    image.SetAttribute("alt", "<\"&\">");
    // An undeclared prefix in the name is refused with an exception, and no attribute is added.
    QVERIFY_THROWS_EXCEPTION(TXmlError, image.SetAttribute("xlink:href", "#x"));
    QCOMPARE(image.AttributeNodes().Count(), 2);
    QCOMPARE(image.AttributeNS(kXlink, "href"), std::optional<QString>("#new"));
    QCOMPARE(image.LookupPrefix(kXlink), std::optional<QString>("l"));
    // LookupPrefix gives "" for the default namespace and nullopt for a namespace with no binding
    // in scope, so callers can tell the two apart.
    QCOMPARE(image.LookupPrefix(kFb2), std::optional<QString>(""));
    QCOMPARE(image.LookupPrefix("urn:none"), std::nullopt);
    TXmlDocument again = Parsed(doc.Xml());
    QCOMPARE(Path(again, "image").Attribute("alt"), std::optional<QString>("<\"&\">"));
    QCOMPARE(Path(again, "image").Attribute("l:href"), std::optional<QString>("#new"));
  }

  void nodeValues_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("textElement");
    QTest::addColumn<std::optional<QString>>("value");
    // NodeValue is set only when the element's content is a single text or CDATA node. CDATA
    // content comes back raw, so "x<y" needs no escaping.
    QTest::newRow("text element") << "t" << true << std::optional<QString>("abc");
    QTest::newRow("cdata element") << "c" << true << std::optional<QString>("x<y");
    // Element-only, empty and mixed elements all give nullopt, so callers cannot confuse "no
    // single text" with an empty string.
    QTest::newRow("element with elements") << "e" << false << std::optional<QString>();
    QTest::newRow("empty element") << "n" << false << std::optional<QString>();
    QTest::newRow("mixed element") << "m" << false << std::optional<QString>();
  }
  void nodeValues() {
    QFETCH(QString, path);
    QFETCH(bool, textElement);
    QFETCH(std::optional<QString>, value);
    TXmlDocument doc = Parsed(Book("<t>abc</t><c><![CDATA[x<y]]></c><e><t>1</t></e><n/><m>a<b/>c</m>"));
    const TXmlNode node = Path(doc, path);
    QCOMPARE(node.IsTextElement(), textElement);
    QCOMPARE(node.NodeValue(), value);
  }

  void setValueReplacesChildren() {
    TXmlDocument doc = Parsed(Book("<m>a<b>x</b>c</m>"));
    const TXmlNode m = Path(doc, "m");
    const TXmlNode b = Path(doc, "m/b");
    // SetNodeValue replaces every child with one text node, which turns mixed content into a text
    // element.
    m.SetNodeValue("new & <text>");
    QVERIFY(m.IsTextElement());
    QCOMPARE(m.NodeValue(), std::optional<QString>("new & <text>"));
    // The replaced children are detached rather than destroyed, so the old handle b still reads
    // "x".
    QCOMPARE(b.Text(), QString("x"));  // the old child is out of the tree, not gone
    // The first child is now that text node, and changing its value changes what the element
    // reports as its text.
    m.FirstChild().SetNodeValue("changed");
    QCOMPARE(m.Text(), QString("changed"));
    // An empty string leaves no children at all, not an empty text node, so NodeValue turns to
    // nullopt.
    m.SetText(QString());
    QVERIFY(!m.HasChildNodes());
    QCOMPARE(m.NodeValue(), std::nullopt);
    // A null handle answers NodeValue with nullopt instead of failing.
    QCOMPARE(TXmlNode().NodeValue(), std::nullopt);
  }

  void createdElementUsesDeclarationsInScope() {
    TXmlDocument doc = Parsed(Book("<description><title-info/></description>"));
    // CreateElement makes an element that belongs to the document but sits outside the tree until
    // it is added. Attributes can be set on it before that.
    const TXmlNode seq = doc.CreateElement("sequence", kFb2);
    seq.SetAttribute("name", "S");
    const TXmlNode link = doc.CreateElement("l:a", kXlink);
    const TXmlNode foreign = doc.CreateElement("x:note", "urn:example");
    const TXmlNodeList list = Path(doc, "description/title-info").ChildNodes();
    list.Add(seq);
    list.Add(link);
    list.Add(foreign);
    const QString xml = Path(doc, "description/title-info").Xml();
    // When added, the elements reuse the declarations in scope. The FictionBook element needs no
    // prefix and the xlink one takes "l". Only the namespace with no binding gets its own xmlns:x
    // declaration on the element.
    QVERIFY2(xml.contains(QLatin1String("<sequence name=\"S\"/>")), qPrintable(xml));
    QVERIFY2(xml.contains(QLatin1String("<l:a/>")), qPrintable(xml));
    QVERIFY2(xml.contains(QLatin1String("<x:note xmlns:x=\"urn:example\"/>")), qPrintable(xml));
    TXmlDocument again = Parsed(doc.Xml());
    QCOMPARE(Path(again, "description/title-info/sequence").NamespaceURI(), kFb2);
    QCOMPARE(Path(again, "description/title-info/x:note").NamespaceURI(), QString("urn:example"));
  }

  // Without white space preserved, blank text between blocks goes; blanks inside mixed
  // content (between inline elements too) stay.
  void blankTextOnLoad_data() {
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("childrenKept");
    QTest::addColumn<int>("childrenPreserved");
    // Worked counts: with white space preserved, <body> holds "\n  ", <section>, "\n", which is 3
    // children. Without it only <section> is left. "Between paragraphs" goes from 5 to 2 the same
    // way.
    QTest::newRow("between sections") << "<body>\n  <section>\n <p>a</p>\n </section>\n</body>"
                                      << "body" << 1 << 3;
    QTest::newRow("between paragraphs") << "<section>\n<p>a</p>\n<p>b</p>\n</section>"
                                        << "section" << 2 << 5;
    QTest::newRow("between inline elements") << "<p><strong>a</strong> <emphasis>b</emphasis></p>"
                                             << "p" << 3 << 3;
    // A lone blank in <p> survives, but the same blank in <book-title> is dropped (0 against 1).
    // Whether blank text stays therefore depends on which element holds it, not only on the text.
    QTest::newRow("blank paragraph") << "<p> </p>"
                                     << "p" << 1 << 1;
    QTest::newRow("verse line") << "<v><emphasis>a</emphasis> </v>"
                                << "v" << 2 << 2;
    // Blanks next to real text in a block stay, so "text ", <p>, " " are 3 children either way.
    QTest::newRow("block holding real text") << "<section>text <p>a</p> </section>"
                                             << "section" << 3 << 3;
    QTest::newRow("blank plain value") << "<book-title> </book-title>"
                                       << "book-title" << 0 << 1;
  }
  void blankTextOnLoad() {
    QFETCH(QString, inner);
    QFETCH(QString, path);
    QFETCH(int, childrenKept);
    QFETCH(int, childrenPreserved);
    // The same text is parsed twice, once per setting of the flag, so the two counts differ only
    // by that setting.
    QCOMPARE(Path(Parsed(Book(inner), false), path).ChildNodes().Count(), childrenKept);
    QCOMPARE(Path(Parsed(Book(inner), true), path).ChildNodes().Count(), childrenPreserved);
  }

  void layoutOfXmlText_data() {
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("expected");  // the root's children, as written
    // Each block child is written on its own line, indented by one tab per level of depth.
    QTest::newRow("nested blocks")
        << "<body><section><p>x</p><empty-line/></section></body>"
        << "\t<body>\n\t\t<section>\n\t\t\t<p>x</p>\n\t\t\t<empty-line/>\n\t\t</section>\n\t</body>";
    // A paragraph whose children are all inline elements is written on one line, with nothing
    // added inside it.
    QTest::newRow("paragraph of inline elements only")
        << "<section><p><strong>a</strong><emphasis>b</emphasis></p></section>"
        << "\t<section>\n\t\t<p><strong>a</strong><emphasis>b</emphasis></p>\n\t</section>";
    // Text that already spans lines keeps its own newlines and tabs exactly; layout never touches
    // mixed content.
    QTest::newRow("text over several lines")
        << "<section><p>one\n\t\ttwo  <a l:href=\"#n\">1</a>\n</p></section>"
        << "\t<section>\n\t\t<p>one\n\t\ttwo  <a l:href=\"#n\">1</a>\n</p>\n\t</section>";
    // A comment between blocks is laid out like a block: on its own line at the block's depth.
    QTest::newRow("comment between blocks")
        << "<body><!-- c --><section><p>x</p></section></body>"
        << "\t<body>\n\t\t<!-- c -->\n\t\t<section>\n\t\t\t<p>x</p>\n\t\t</section>\n\t</body>";
  }
  void layoutOfXmlText() {
    QFETCH(QString, inner);
    QFETCH(QString, expected);
    TXmlDocument doc = Parsed(Book(inner));
    const QString root = doc.DocumentElement().Xml();
    // The root's first line holds its start tag with the namespace declarations. The compared
    // slice is what lies between the newline after it and "\n</FictionBook>".
    const QString start = root.section(QLatin1Char('\n'), 0, 0);
    const QString end = QStringLiteral("\n</FictionBook>");
    QVERIFY2(root.endsWith(end), qPrintable(root));
    QCOMPARE(root.mid(start.size() + 1, root.size() - start.size() - 1 - end.size()), expected);
    // What the layout adds is only blank text between blocks.
    QCOMPARE(Parsed(root).DocumentElement().Text(), Parsed(Book(inner)).DocumentElement().Text());
  }

  void internalEntitiesAreExpanded() {
    // The internal subset declares nbsp as a character reference and two as two nbsp references,
    // which checks that nested entities expand too.
    TXmlDocument doc = Parsed("<!DOCTYPE FictionBook [<!ENTITY nbsp \"&#160;\"><!ENTITY two \"&nbsp;&nbsp;\">]>" +
                              Book("<p t=\"a&two;b\">1&nbsp;2&two;3</p>"));
    const TXmlNode p = Path(doc, "p");
    // The element still counts as a text element, so references are expanded into plain text
    // rather than kept as entity-reference nodes.
    QVERIFY(p.IsTextElement());
    QCOMPARE(p.NodeValue(), std::optional<QString>(QString::fromUtf8("1\u00a02\u00a0\u00a03")));
    // Attribute values are expanded the same way: &two; there becomes two no-break spaces.
    QCOMPARE(p.Attribute("t"), std::optional<QString>(QString::fromUtf8("a\u00a0\u00a0b")));
  }

  void declaredEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("windows-1251") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xc0\xe1</a>")
                                  << "windows-1251" << QString::fromUtf8("Аб");
    // The declared name is kept as spelled, capitals included, both in Encoding() and on save.
    QTest::newRow("spelling kept") << QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1251\"?><a>\xc0</a>")
                                   << "Windows-1251" << QString::fromUtf8("А");
    QTest::newRow("koi8-r") << QByteArray("<?xml version='1.0' encoding='koi8-r'?><a>\xe1</a>") << "koi8-r"
                            << QString::fromUtf8("А");
    QTest::newRow("utf-8") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xd0\x90</a>") << "utf-8"
                           << QString::fromUtf8("А");
    // With no encoding in the declaration, or no declaration at all, Encoding() is empty even when
    // a byte-order mark or UTF-16 fixed how the file was read.
    QTest::newRow("no encoding") << QByteArray("<?xml version=\"1.0\"?><a>x</a>") << ""
                                 << "x";
    QTest::newRow("no declaration, BOM") << QByteArray("\xef\xbb\xbf<a>x</a>") << ""
                                         << "x";
    // WriteBom puts the UTF-16LE mark first, which is the only thing that lets the parser
    // recognise UTF-16 without a declaration.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("utf-16 without declaration") << QByteArray(utf16(QStringLiteral("<a>x</a>"))) << ""
                                                << "x";
  }
  void declaredEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString fn = dir.filePath("book.fb2");
    WriteFile(fn, bytes);
    TXmlDocument doc;
    doc.LoadFromFile(fn);
    // After a successful load the document is active and remembers the file it came from.
    QVERIFY(doc.Active());
    QCOMPARE(doc.FileName(), fn);
    QCOMPARE(doc.Encoding(), encoding);
    QCOMPARE(doc.DocumentElement().Text(), text);
    // Saved, the file names the same encoding and is written in it.
    const QString out = dir.filePath("out.fb2");
    doc.SaveToFile(out);
    const QByteArray saved = ReadFile(out);
    // An empty encoding means the saved file carries a declaration without an encoding and is
    // decoded here as UTF-8. A book read from UTF-16 without a declaration is therefore written
    // back as UTF-8.
    const QByteArray declaration = encoding.isEmpty()
                                       ? QByteArray("<?xml version=\"1.0\"?>\n")
                                       : "<?xml version=\"1.0\" encoding=\"" + encoding.toLatin1() + "\"?>\n";
    QVERIFY2(saved.startsWith(declaration), saved.constData());
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : qPrintable(encoding));
    // This confirms that Qt recognised the encoding name, so the contains check that follows
    // actually tests the decoded text.
    QVERIFY(decoder.isValid());
    QVERIFY(QString(decoder(saved)).contains(text));
  }

  void saveWritesMissingCharactersAsReferences() {
    QTemporaryDir dir;
    TXmlDocument doc = Parsed(Book("<p>x</p>"));
    // The encoding is changed before saving, so the file is written in windows-1251 even though
    // the text was parsed from a QString.
    doc.SetEncoding("windows-1251");
    Path(doc, "p").SetNodeValue(QString::fromUtf8("Снег ☃"));
    const QString fn = dir.filePath("out.fb2");
    doc.SaveToFile(fn);
    // Letters windows-1251 has are written as its single bytes. The snowman, which it lacks, is
    // written as a numeric character reference, so the reload gets the same text back.
    QVERIFY(ReadFile(fn).contains("\xd1\xed\xe5\xe3 &#9731;"));
    TXmlDocument again;
    again.LoadFromFile(fn);
    QCOMPARE(Path(again, "p").Text(), QString::fromUtf8("Снег ☃"));
  }

  void loadFromXmlReadsCharactersWhateverTheDeclaration() {
    // LoadFromXml takes characters that are already decoded, so the declared encoding is recorded
    // but not used to read: Ж stays Ж. A later save would use the recorded name.
    TXmlDocument doc = Parsed(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>Ж</a>"));
    QCOMPARE(doc.Encoding(), QString("windows-1251"));
    QCOMPARE(doc.DocumentElement().Text(), QString::fromUtf8("Ж"));
  }

  void saveFailureSaysWhere() {
    TXmlDocument doc = Parsed(Book(""));
    // The folder sits at the file-system root and is not expected to exist, so the write fails.
    const QString fn = "/nonexistent-folder/out.fb2";
    try {
      doc.SaveToFile(fn);
      QFAIL("saved into a missing folder");
    } catch (const TXmlError& e) {
      // The message must contain the full target path, so the user can see which file failed.
      QVERIFY2(e.Message().contains(fn), qPrintable(e.Message()));
    }
    TXmlDocument empty;
    // A document with nothing loaded refuses to save and throws as well.
    QVERIFY_THROWS_EXCEPTION(TXmlError, empty.SaveToFile(QDir::temp().filePath("never.fb2")));
  }

  // A book the strict parse refuses for a usual markup fault loads repaired: what a
  // reader sees is the text the author meant, each repair is said, and the repaired
  // tree saves into a book that parses as it is.
  void repairingLoad_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");         // the root's text after the load
    QTest::addColumn<QStringList>("repairs");  // what the load says it repaired
    QTest::addColumn<QString>("encoding");     // the document's encoding afterwards
    QTest::addColumn<QString>("href");         // the xlink href of the first image, if any

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray fb = "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">";
    const QByteArray end = "</FictionBook>";
    // Encoding the text as windows-1251 produces bytes whose real encoding disagrees with the
    // UTF-8 named in the head.
    const auto cp1251 = [](const QString& s) { return QStringEncoder("windows-1251").encode(s); };

    QTest::newRow("undeclared l prefix") << head + fb + "<p>Обложка</p><image l:href=\"#cover.jpg\"/>" + end
                                         << QStringLiteral("Обложка")
                                         << QStringList{QStringLiteral("объявлен префикс l")} << "UTF-8"
                                         << "#cover.jpg";
    QTest::newRow("undeclared xlink prefix")
        << head + fb + "<p><a xlink:href=\"#n1\">1</a></p><image xlink:href=\"#i\"/>" + end << QStringLiteral("1")
        << QStringList{QStringLiteral("объявлен префикс xlink")} << "UTF-8"
        << "#i";
    // Worked count: the raw & signs are the one in "Рога & копыта", the trailing one in the second
    // <p>, and the one before "b=2" in the attribute, which makes 3. Escaped and numeric
    // references are left alone, and so is the & inside CDATA.
    QTest::newRow("raw ampersands")
        << head + fb +
               "<p>Рога & копыта</p><p>A &amp; B &#169; &#x41; &</p><p><![CDATA[x & y]]></p>"
               "<p><a href=\"http://h/?a=1&b=2\">ссылка</a></p>" +
               end
        << QStringLiteral("Рога & копытаA & B © A &x & yссылка")
        << QStringList{QStringLiteral("& заменён на &amp; (3 раза)")} << "UTF-8" << QString();
    // The < inside the comment is legal and untouched. The three replaced are in "a < b", "x<5"
    // and "<?>".
    QTest::newRow("stray less-than signs")
        << head + fb + "<!-- a < b --><p>a < b, x<5, <?></p><p>конец</p>" + end
        << QStringLiteral("a < b, x<5, <?>конец") << QStringList{QStringLiteral("< заменён на &lt; (3 раза)")}
        << "UTF-8" << QString();
    // The entity names appear in the message in the order they first occur. &amp; is XML's own and
    // is not counted, which leaves 7.
    QTest::newRow("HTML entities")
        << head + fb + "<p>A&nbsp;B &mdash; &laquo;C&raquo;&hellip; &copy; &ndash; &amp;</p>" + end
        << QStringLiteral("A\u00A0B \u2014 \u00ABC\u00BB\u2026 \u00A9 \u2013 &")
        << QStringList{QStringLiteral(
               "сущности HTML &nbsp; &mdash; &laquo; &raquo; &hellip; &copy; &ndash; заменены символами (7 раз)")}
        << "UTF-8" << QString();
    // An entity the document declares keeps its declared value ("--"); only the undeclared nbsp is
    // replaced. With a single replacement the message carries no count, as in the "all at once"
    // row.
    QTest::newRow("HTML entity beside one the document declares")
        << head + "<!DOCTYPE FictionBook [<!ENTITY mdash \"--\">]>\n" + fb + "<p>a&mdash;b&nbsp;c</p>" + end
        << QStringLiteral("a--b\u00A0c") << QStringList{QStringLiteral("сущности HTML &nbsp; заменены символами")}
        << "UTF-8" << QString();
    // Four control characters are removed: \x01, \x0b, \x1f and NUL. The tab is allowed in XML and
    // stays.
    QTest::newRow("control characters and NUL")
        << head + fb +
               "<p>a\x01"
               "b\x0b"
               "c\x1f"
               "d" +
               QByteArray(1, '\0') + "e\tf</p>" + end
        << QStringLiteral("abcde\tf") << QStringList{QStringLiteral("удалены управляющие символы (4 раза)")} << "UTF-8"
        << QString();
    // References to control characters are dropped too: &#2; in the attribute, &#1; and &#x1F;,
    // three in all. References to tab, newline and 'A' stay as those characters.
    QTest::newRow("references to control characters")
        << head + fb + "<p title=\"x&#2;y\">a&#1;b&#x1F;c&#9;d&#0010;e&#65;</p>" + end << QStringLiteral("abc\td\neA")
        << QStringList{QStringLiteral("удалены управляющие символы (3 раза)")} << "UTF-8" << QString();
    QTest::newRow("Windows-1251 declared UTF-8")
        << head + fb + "<p>" + cp1251(QStringLiteral("Привет, мир")) + "</p>" + end << QStringLiteral("Привет, мир")
        << QStringList{QStringLiteral("объявлена кодировка windows-1251 вместо UTF-8")} << "windows-1251" << QString();
    // When nothing was declared, the message names only the encoding found, with no "instead of"
    // part.
    QTest::newRow("no declaration, Windows-1251 bytes")
        << fb + "<p>" + cp1251(QStringLiteral("Ёлка")) + "</p>" + end << QStringLiteral("Ёлка")
        << QStringList{QStringLiteral("объявлена кодировка windows-1251")} << "windows-1251" << QString();
    QTest::newRow("declaration without encoding, Windows-1251 bytes")
        << "<?xml version=\"1.0\" standalone=\"yes\"?>" + fb + "<p title=\"" + cp1251(QStringLiteral("Том")) + "\">" +
               cp1251(QStringLiteral("Глава")) + "</p>" + end
        << QStringLiteral("Глава") << QStringList{QStringLiteral("объявлена кодировка windows-1251")} << "windows-1251"
        << QString();
    // A UTF-8 byte-order mark outweighs a declared UTF-16, and the document's encoding becomes
    // UTF-8.
    QTest::newRow("UTF-8 byte-order mark, UTF-16 declared")
        << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + fb + "<p>Дом</p>" + end << QStringLiteral("Дом")
        << QStringList{QStringLiteral("объявлена кодировка UTF-8 вместо UTF-16")} << "UTF-8" << QString();
    QTest::newRow("UTF-8 byte-order mark on Windows-1251 bytes")
        << "\xEF\xBB\xBF" + fb + "<p>" + cp1251(QStringLiteral("Дом")) + "</p>" + end << QStringLiteral("Дом")
        << QStringList{QStringLiteral("объявлена кодировка windows-1251")} << "windows-1251" << QString();
    QTest::newRow("unknown encoding name, UTF-8 bytes")
        << "<?xml version=\"1.0\" encoding=\"x-none\"?>" + fb + "<p>Дом</p>" + end << QStringLiteral("Дом")
        << QStringList{QStringLiteral("объявлена кодировка UTF-8 вместо x-none")} << "UTF-8" << QString();
    // The bytes are valid UTF-8 under a single-byte declaration, and they are read as UTF-8.
    QTest::newRow("UTF-8 declared Windows-1251")
        << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + fb + "<p>Привет, мир</p>" + end
        << QStringLiteral("Привет, мир") << QStringList{QStringLiteral("объявлена кодировка UTF-8 вместо windows-1251")}
        << "UTF-8" << QString();
    QTest::newRow("UTF-8 byte-order mark before a declaration of KOI8-R")
        << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"koi8-r\"?>" + fb + "<p>Дом</p>" + end << QStringLiteral("Дом")
        << QStringList{QStringLiteral("объявлена кодировка UTF-8 вместо koi8-r")} << "UTF-8" << QString();
    // The encoder is built without WriteBom, so these bytes carry no mark. Rows that need a mark
    // prepend it by hand.
    const auto utf16 = [](const QByteArray& utf8, bool littleEndian) -> QByteArray {
      return QStringEncoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)
          .encode(QString::fromUtf8(utf8));
    };
    QTest::newRow("UTF-16 with its mark, declared Windows-1251")
        << "\xFF\xFE" + utf16("<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + fb + "<p>Дом</p>" + end, true)
        << QStringLiteral("Дом") << QStringList{QStringLiteral("объявлена кодировка UTF-16 вместо windows-1251")}
        << "UTF-16" << QString();
    // For big-endian UTF-16 with no mark, the repair adds one and says so after the change of
    // encoding.
    QTest::newRow("UTF-16 without its mark, declared Windows-1251")
        << utf16("<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + fb + "<p>Дом</p>" + end, false)
        << QStringLiteral("Дом")
        << QStringList{QStringLiteral(
               "объявлена кодировка UTF-16 вместо windows-1251, добавлена метка порядка байтов UTF-16")}
        << "UTF-16" << QString();
    // With neither a mark nor a declaration, only the mark is added, and the encoding stays empty
    // because nothing was declared.
    QTest::newRow("UTF-16 without its mark or a declaration")
        << utf16(fb + "<p>Дом</p>" + end, true) << QStringLiteral("Дом")
        << QStringList{QStringLiteral("добавлена метка порядка байтов UTF-16")} << QString() << QString();
    // Two signs are replaced, the one before "Иван" and the one in "a<b", while <br/> stays an
    // element and contributes no text.
    QTest::newRow("a < before a word") << head + fb + "<p>Петя <Иван> и Маша, если a<b то c</p><p><br/>конец</p>" + end
                                       << QStringLiteral("Петя <Иван> и Маша, если a<b то cконец")
                                       << QStringList{QStringLiteral("< заменён на &lt; (2 раза)")} << "UTF-8"
                                       << QString();
    // Repairs are reported in a fixed order, not in the order the faults occur in the text, and
    // each fault here occurs once, so no counts appear.
    QTest::newRow("all at once") << head + fb + "<image l:href=\"#c\"/><p>" + cp1251(QStringLiteral("Рога")) + " & " +
                                        cp1251(QStringLiteral("копыта")) + "&nbsp;1 < 2\x02</p>" + end
                                 << QStringLiteral("Рога & копыта\u00A01 < 2")
                                 << QStringList{QStringLiteral("объявлен префикс l"),
                                                QStringLiteral("объявлена кодировка windows-1251 вместо UTF-8"),
                                                QStringLiteral("& заменён на &amp;"),
                                                QStringLiteral("сущности HTML &nbsp; заменены символами"),
                                                QStringLiteral("< заменён на &lt;"),
                                                QStringLiteral("удалены управляющие символы")}
                                 << "windows-1251"
                                 << "#c";
  }
  void repairingLoad() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QStringList, repairs);
    QFETCH(QString, encoding);
    QFETCH(QString, href);
    QTemporaryDir dir;
    const QString fn = dir.filePath("book.fb2");
    WriteFile(fn, bytes);
    TXmlDocument doc;
    // The fault is real: the strict parse refuses the book or reads other letters.
    try {
      doc.LoadFromFile(fn);
      QVERIFY(doc.DocumentElement().Text() != text);
    } catch (const TXmlError&) {
    }
    // The list of repair messages must match exactly, order and counts included.
    QCOMPARE(doc.LoadFromFileRepairing(fn), repairs);
    QVERIFY(doc.Active());
    QCOMPARE(doc.FileName(), fn);
    QCOMPARE(doc.DocumentElement().Text(), text);
    // Encoding names are compared ignoring case, since the repair may spell a name differently
    // from the expected column.
    QCOMPARE(doc.Encoding().toLower(), encoding.toLower());
    if (!href.isEmpty()) {
      TXmlNode image;
      // The loop stops at the first <image>, because a null node converts to false and ends the
      // condition.
      for (int i = 0; i < doc.DocumentElement().ChildNodes().Count() && !image; ++i)
        if (doc.DocumentElement().ChildNodes()[i].LocalName() == QLatin1String("image"))
          image = doc.DocumentElement().ChildNodes()[i];
      QVERIFY(image);
      QCOMPARE(image.AttributeNS(QString::fromLatin1(kXlinkNamespaceUri), QStringLiteral("href")), href);
    }
    // The file is untouched; the repaired tree saves into a book the strict parse takes.
    QCOMPARE(ReadFile(fn), bytes);
    const QString saved = dir.filePath("saved.fb2");
    // Auto-indent is off, so the saved book carries exactly the repaired tree.
    doc.SetNodeAutoIndent(false);
    doc.SaveToFile(saved);
    TXmlDocument back;
    back.LoadFromFile(saved);
    QCOMPARE(back.DocumentElement().Text(), text);
    // A book read only is repaired the same way.
    TXmlDocument readOnly;
    // The read-only mode of loading gives the same repairs and the same text.
    QCOMPARE(readOnly.LoadFromFileRepairing(fn, TXmlLoad::ReadOnly), repairs);
    QCOMPARE(readOnly.DocumentElement().Text(), text);
  }

  // The HTML 4 entity names, letter case counting; XML's own and unknown names have none.
  void htmlEntityNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("code");
    // Lookups are exact and case-sensitive: yuml and Yuml, dArr and darr give different
    // characters, while NBSP and the prefix "nbs" give 0.
    QTest::newRow("nbsp") << QByteArray("nbsp") << 0xA0u;
    // AElig and zwnj are at the two ends of the name table, so a lookup that skips an end would
    // fail one of these rows.
    QTest::newRow("first of the table") << QByteArray("AElig") << 198u;
    QTest::newRow("last of the table") << QByteArray("zwnj") << 0x200Cu;
    QTest::newRow("yuml") << QByteArray("yuml") << 255u;
    QTest::newRow("Yuml") << QByteArray("Yuml") << 376u;
    QTest::newRow("dArr") << QByteArray("dArr") << 0x21D3u;
    QTest::newRow("darr") << QByteArray("darr") << 0x2193u;
    QTest::newRow("euro") << QByteArray("euro") << 0x20ACu;
    // amp is one of XML's predefined entities, so the HTML table has nothing for it and the lookup
    // gives 0.
    QTest::newRow("amp is XML's") << QByteArray("amp") << 0u;
    QTest::newRow("NBSP") << QByteArray("NBSP") << 0u;
    QTest::newRow("prefix of a name") << QByteArray("nbs") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
  }
  void htmlEntityNames() {
    QFETCH(QByteArray, name);
    QFETCH(uint, code);
    // The return value is converted to uint so it compares with the column's type.
    QCOMPARE(uint(TXmlRepair::HtmlEntity(name)), code);
  }

  // Only encodings in which every byte is one character are suspected of hiding UTF-8.
  void singleByteEncodings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("singleByte");
    // Only encodings where every byte is one character appear here, Cyrillic and Latin code pages
    // and ASCII among them.
    for (const char* name : {"windows-1251", "Windows-1252", "KOI8-R", "koi8-u", "ISO-8859-5", "cp866", "IBM866",
                             "us-ascii", "latin1", "x-mac-cyrillic"})
      QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Multi-byte encodings, UTF-16 and the empty name all answer false.
    for (const char* name : {"UTF-8", "utf-16", "cp936", "windows-31j", "Shift_JIS", "GB2312", "Big5", "EUC-JP", ""})
      QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name) << false;
  }
  void singleByteEncodings() {
    QFETCH(QString, name);
    QFETCH(bool, singleByte);
    QCOMPARE(TXmlRepair::IsSingleByteEncoding(name), singleByte);
  }

  // A book that parses is loaded as it is; one still broken after the repairs, or
  // broken in a way no repair answers, is refused with the parser's reason and the
  // repairs tried.
  void repairingLoadRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");  // a piece of the message
    QTest::addColumn<QString>("tried");   // the repairs named, empty: none tried
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QTest::newRow("mismatched tags") << head + "<a><p>x</b></a>"
                                     << "строка 2" << QStringLiteral("; испробованы исправления: замена < на &lt;");
    QTest::newRow("an ASCII tag is markup, even broken")
        << head + "<a><p>x <br clear=all> y</p></a>"
        << "строка 2" << QStringLiteral("; испробованы исправления: замена < на &lt;");
    // A second root element after </a> is a fault no repair touches. The message must then equal
    // the strict parser's message word for word.
    QTest::newRow("no repair answers") << head + "<a><p>x</p></a><b/>"
                                       << "строка 2" << QString();
    // When one repair succeeds and the book still fails, every repair attempted is named, in the
    // order shown.
    QTest::newRow("broken after a repair")
        << head + "<a><p>Рога & копыта</b></a>"
        << "строка 2" << QStringLiteral("; испробованы исправления: замена & на &amp;, замена < на &lt;");
    // The HTML entity repair was tried, but "nosuch" is not in the table, so the parser's reason
    // names it.
    QTest::newRow("unknown entity") << head + "<a>&nosuch;</a>"
                                    << "nosuch" << QStringLiteral("; испробованы исправления: замена сущностей HTML");
    // Declaring a prefix was tried and the book is still refused. The rows above show l and xlink
    // being declared, but q is not answered.
    QTest::newRow("unknown prefix") << head + "<a><b q:x=\"1\"/></a>"
                                    << "prefix q" << QStringLiteral("; испробованы исправления: объявление префикса");
  }
  void repairingLoadRefuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(QString, tried);
    QTemporaryDir dir;
    const QString fn = dir.filePath("bad.fb2");
    WriteFile(fn, bytes);
    TXmlDocument doc;
    QString strict;
    try {
      doc.LoadFromFile(fn);
    } catch (const TXmlError& e) {
      strict = e.Message();
    }
    // The strict message is captured first, and a row is meaningful only if the strict load
    // refuses the book.
    QVERIFY(!strict.isEmpty());
    try {
      doc.LoadFromFileRepairing(fn);
      QFAIL("a broken book loaded");
    } catch (const TXmlError& e) {
      QVERIFY2(e.Message().contains(reason), qPrintable(e.Message()));
      if (tried.isEmpty()) QCOMPARE(e.Message(), strict);
      else QVERIFY2(e.Message().endsWith(tried), qPrintable(e.Message()));
    }
    // A refused load leaves the document inactive.
    QVERIFY(!doc.Active());
  }
  void repairingLoadTakesSoundBookAsItIs() {
    QTemporaryDir dir;
    const QString fn = dir.filePath("good.fb2");
    // The & and < inside the comment are legal, and the escaped ones in <p> are sound too, so no
    // repair is reported and the text decodes to "& <".
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><!-- & < --><p>&amp; &lt;</p></a>";
    WriteFile(fn, bytes);
    TXmlDocument doc;
    QVERIFY(doc.LoadFromFileRepairing(fn).isEmpty());
    QCOMPARE(doc.DocumentElement().Text(), QStringLiteral("& <"));
  }

  // Broken or hostile books never load, never read another file or the network, and
  // fail fast with a message that says where.
  void badInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");  // a piece of the error message
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const QByteArray fb = "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">";
    QTest::newRow("not well-formed") << head + fb + "<body><p>a</body></FictionBook>"
                                     << "строка 2";
    QTest::newRow("truncated") << head + fb + "<body><p>a</p>"
                               << "строка 2";
    // Even an empty file must give a message that names a position.
    QTest::newRow("empty file") << QByteArray() << "строка";
    QTest::newRow("wrongly declared encoding") << head + fb + "<p>\xcf\xf0\xe8</p></FictionBook>"
                                               << "UTF-8";
    QTest::newRow("unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><a/>") << "x-none";
    QTest::newRow("undeclared entity") << head + fb + "<p>&nbsp;</p></FictionBook>"
                                       << "nbsp";
    QTest::newRow("undeclared prefix") << head + fb + "<image l:href=\"#a\"/></FictionBook>"
                                       << "prefix l";
    QTest::newRow("10,000 levels") << head + QByteArray("<a>").repeated(10000) + QByteArray("</a>").repeated(10000)
                                   << "строка";
    // Worked size: a is 10 characters and each level multiplies by ten, so i is 10^9 characters
    // and ten references to it come to 10^10.
    QTest::newRow("entity expansion bomb")
        << head +
               "<!DOCTYPE a [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
               "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><a>&i;&i;&i;&i;&i;&i;&i;&i;&i;&i;</a>"
        << "слишком много подстановок сущностей";
    // In an attribute value libxml2 expands the entities itself, nested ones again and
    // again; the program's bound on resolved references stops it.
    QTest::newRow("entity expansion bomb in an attribute")
        << head +
               "<!DOCTYPE a [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
               "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><a v=\"&i;\"/>"
        << "слишком много подстановок сущностей";
    // Each reference is cheap for libxml2; the program's expansion stops at its bound on
    // copied text (and frees the copy in hand).
    QTest::newRow("large entity used often") << head + "<!DOCTYPE a [<!ENTITY big \"" + QByteArray(1024 * 1024, 'x') +
                                                    "\">]><a>" + QByteArray("<b>&big;</b>").repeated(100) + "</a>"
                                             << "слишком много подстановок сущностей (&big;)";
  }
  void badInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString fn = dir.filePath("bad.fb2");
    WriteFile(fn, bytes);
    TXmlDocument doc;
    QElapsedTimer timer;
    timer.start();
    try {
      doc.LoadFromFile(fn);
      QFAIL("a bad book loaded");
    } catch (const TXmlError& e) {
      QVERIFY2(e.Message().contains(message, Qt::CaseInsensitive), qPrintable(e.Message()));
    }
    // Ten seconds is the upper bound for any of these loads to fail.
    QVERIFY(timer.elapsed() < 10'000);
    QVERIFY(!doc.Active());
    // FileName is set even when the load fails, so callers can still report which file was
    // refused.
    QCOMPARE(doc.FileName(), fn);
  }

  void externalEntitiesAreNeverRead_data() {
    QTest::addColumn<QString>("declaration");  // %1: the local secret file
    QTest::addColumn<bool>("loads");
    // %1 is replaced with the path of the temporary marker file. Books that reference an external
    // general entity must be refused.
    QTest::newRow("local file") << "<!DOCTYPE FictionBook [<!ENTITY e SYSTEM \"%1\">]>" << false;
    QTest::newRow("local file URL") << "<!DOCTYPE FictionBook [<!ENTITY e SYSTEM \"file://%1\">]>" << false;
    QTest::newRow("system password file") << "<!DOCTYPE FictionBook [<!ENTITY e SYSTEM \"/etc/passwd\">]>" << false;
    QTest::newRow("network") << "<!DOCTYPE FictionBook [<!ENTITY e SYSTEM \"http://127.0.0.1:1/x\">]>" << false;
    // An external subset and an external parameter entity are declared but their content is not
    // needed, so the book loads without them being read.
    QTest::newRow("external subset") << "<!DOCTYPE FictionBook SYSTEM \"%1\">" << true;
    QTest::newRow("parameter entity") << "<!DOCTYPE FictionBook [<!ENTITY % e SYSTEM \"%1\"> %e;]>" << true;
  }
  void externalEntitiesAreNeverRead() {
    QFETCH(QString, declaration);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    WriteFile(secret, "TOP-SECRET-CONTENT");
    const QString fn = dir.filePath("book.fb2");
    // The body references &e; only in the rows that expect a refusal; the others carry plain text.
    const bool usesEntity = !loads;
    WriteFile(fn,
              (QString(declaration).replace(QLatin1String("%1"), secret) + Book(usesEntity ? "<p>&e;</p>" : "<p>x</p>"))
                  .toUtf8());
    // The spy goes in after the file is written and before the document loads, so it wraps the
    // program's loader for this parse.
    TLoaderSpy spy;
    TXmlDocument doc;
    QElapsedTimer timer;
    timer.start();
    try {
      doc.LoadFromFile(fn);
      QVERIFY2(loads, "a book with an external entity reference loaded");
      QVERIFY(!doc.Xml().contains(QLatin1String("TOP-SECRET")));
      // "root:" begins entries in /etc/passwd, so it would appear if that file's content had been
      // read into the tree.
      QVERIFY(!doc.Xml().contains(QLatin1String("root:")));
    } catch (const TXmlError& e) {
      QVERIFY2(!loads, qPrintable(e.Message()));
      QVERIFY(!e.Message().contains(QLatin1String("TOP-SECRET")));
    }
    QVERIFY(timer.elapsed() < 5'000);
    // The program's loader may be asked, since asked is not checked, but it must never return any
    // input.
    QCOMPARE(TLoaderSpy::handedOut, QStringList());
  }

  void schemaValidationReadsNothingElse() {
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    WriteFile(secret, "TOP-SECRET-CONTENT");
    TLoaderSpy spy;
    const TXmlSchemaCache cache(ProgramDir() + "FictionBook.xsd", kFb2);
    // The list is cleared after the schema is compiled, so only requests made while validating the
    // books are counted.
    TLoaderSpy::handedOut.clear();
    for (const QString& target : {secret, QStringLiteral("http://127.0.0.1:1/x")}) {
      const QString text = QStringLiteral("<!DOCTYPE FictionBook [<!ENTITY e SYSTEM \"%1\">]>").arg(target) +
                           Book("<body><section><p>&e;</p></section></body>");
      const TXmlParseError error = cache.Validate(text.toUtf8());
      // Each book references an entity that is never supplied, so validation must fail, and its
      // reason must not carry the marker text.
      QVERIFY(error.ErrorCode != 0);
      QVERIFY(!error.Reason.contains(QLatin1String("TOP-SECRET")));
    }
    QCOMPARE(TLoaderSpy::handedOut, QStringList());
  }

  void schemaFailuresSayWhat_data() {
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QString>("message");
    // Text that is not even well-formed XML gives a message naming a position.
    QTest::newRow("not XML") << QByteArray("<xs:schema") << "строка";
    // A schema for another target namespace is refused, and the message names that namespace.
    QTest::newRow("other namespace")
        << QByteArray("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:x\"/>")
        << "urn:x";
    // An include pointing at the network is refused, and the message names the host rather than
    // fetching it.
    QTest::newRow("include from the network")
        << QByteArray(
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
               "targetNamespace=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
               "<xs:include schemaLocation=\"http://127.0.0.1:1/y.xsd\"/></xs:schema>")
        << "127.0.0.1";
  }
  void schemaFailuresSayWhat() {
    QFETCH(QByteArray, schema);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString fn = dir.filePath("FictionBook.xsd");
    WriteFile(fn, schema);
    try {
      TXmlSchemaCache cache(fn, kFb2);
      QFAIL("a broken schema compiled");
    } catch (const TXmlError& e) {
      // Every schema failure message carries the schema's file path.
      QVERIFY2(e.Message().contains(fn), qPrintable(e.Message()));
      QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
  }
};

// The test's main runs without a GUI application object.
QTEST_GUILESS_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"
