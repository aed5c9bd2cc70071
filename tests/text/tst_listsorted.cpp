// The sorted pointer list: insertion positions, order and equal items.

#include "text/ListSorted.h"

#include <QList>
#include <QTest>

#include <memory>
#include <vector>

using namespace shelvix;

namespace {

// Tests TListSorted through a subclass that orders int holders by value, checking that Add returns
// the index where the item lands, that iteration runs in ascending order, and that an item equal
// to existing ones goes before them; Delete and Clear are checked on a small list.
struct TNumber {
  int value;
};

class TNumberList : public TListSorted<TNumber> {
 public:
  // The sign of the difference sets the order: negative puts item1 first, and zero means the items
  // are equal.
  int Compare(const TNumber* item1, const TNumber* item2) const override { return item1->value - item2->value; }
};

}  // namespace

class TestListSorted : public QObject {
  Q_OBJECT

 private slots:
  void addReturnsPositionAndKeepsOrder_data();
  void addReturnsPositionAndKeepsOrder();
  void equalItemGoesInFront();
  void deleteAndClear();
};

void TestListSorted::addReturnsPositionAndKeepsOrder_data() {
  QTest::addColumn<QList<int>>("values");
  QTest::addColumn<QList<qsizetype>>("positions");
  QTest::addColumn<QList<int>>("order");
  // Trace: 5 at 0; 1 at 0; 3 between 1 and 5 at 1; the second 3 in front of the first, again 1; 9
  // at the end, 4.
  QTest::newRow("mixed") << QList<int>{5, 1, 3, 3, 9} << QList<qsizetype>{0, 0, 1, 1, 4} << QList<int>{1, 3, 3, 5, 9};
  QTest::newRow("ascending appends") << QList<int>{1, 2, 3} << QList<qsizetype>{0, 1, 2} << QList<int>{1, 2, 3};
  QTest::newRow("descending prepends") << QList<int>{3, 2, 1} << QList<qsizetype>{0, 0, 0} << QList<int>{1, 2, 3};
  QTest::newRow("all equal") << QList<int>{7, 7, 7} << QList<qsizetype>{0, 0, 0} << QList<int>{7, 7, 7};
}

void TestListSorted::addReturnsPositionAndKeepsOrder() {
  QFETCH(QList<int>, values);
  QFETCH(QList<qsizetype>, positions);
  QFETCH(QList<int>, order);

  // Items live here so the pointers given to Add stay valid until the list is iterated.
  std::vector<std::unique_ptr<TNumber>> owned;
  TNumberList list;
  for (qsizetype i = 0; i < values.size(); ++i) {
    owned.push_back(std::make_unique<TNumber>(TNumber{values[i]}));
    QCOMPARE(list.Add(owned.back().get()), positions[i]);
  }
  QList<int> actual;
  for (const TNumber* item : list) actual.append(item->value);
  QCOMPARE(actual, order);
}

void TestListSorted::equalItemGoesInFront() {
  TNumber one{1}, first{4}, second{4}, nine{9};
  TNumberList list;
  list.Add(&one);
  list.Add(&first);
  list.Add(&nine);
  // The later 4 takes index 1, pushing the earlier 4 to 2.
  QCOMPARE(list.Add(&second), 1);
  QCOMPARE(list.Count(), 4);
  QCOMPARE(list.Items(1), &second);
  QCOMPARE(list.Items(2), &first);
}

void TestListSorted::deleteAndClear() {
  TNumber a{1}, b{2}, c{3};
  TNumberList list;
  list.Add(&c);
  list.Add(&a);
  list.Add(&b);
  // Added out of order, the list holds a, b, c, so index 1 removes b.
  list.Delete(1);
  QCOMPARE(list.Count(), 2);
  QCOMPARE(list.Items(0), &a);
  QCOMPARE(list.Items(1), &c);
  list.Clear();
  QCOMPARE(list.Count(), 0);
  // An emptied list takes items again, starting at index 0.
  QCOMPARE(list.Add(&b), 0);
}

QTEST_APPLESS_MAIN(TestListSorted)
#include "tst_listsorted.moc"
