#pragma once
// The series area of the book editor window: the book's series (title-info) and the
// publisher's series (publish-info) as two trees of series and sub-series, the commands
// that add, delete, reorder, nest and keep them, and the series decision dialog whose
// answer is written into the book and, when wanted, into the SERIES rules.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace shelvix {

class TEditorHost;
class TFB2Series;
using TSeriesList = std::vector<std::unique_ptr<TFB2Series>>;

class TEditorSeries : public QObject {
  Q_OBJECT
 public:
  explicit TEditorSeries(TEditorHost& host);

  // Refills both trees; selects selser when it is shown, else the first node of each.
  void LoadSeriesTreeView(const TFB2Series* selser);
  bool HasSeries() const;
  // The series checks of the accept sequence (empty name, number, undecided, repeated);
  // opens the series dialog where the decision is missing. True when all pass.
  bool CheckBeforeClose();
  // Runs the series decision dialog for one series; true when the user accepted.
  bool EditSeries(TFB2Series& se);
  // The selected series of a tree.
  TFB2Series* Selected(const QTreeWidget* tree) const;
  TSeriesList& ListOf(const QTreeWidget* tree) const;
  QTreeWidget* BookTree() const;
  QTreeWidget* PublishTree() const;

  // Commands of the two button columns (the tree says which list).
  void Add(QTreeWidget* tree);
  void Delete(QTreeWidget* tree);
  void Move(QTreeWidget* tree, int delta);
  void Outdent(QTreeWidget* tree);
  void Indent(QTreeWidget* tree);
  void Keep(QTreeWidget* tree);
  void Edit(QTreeWidget* tree);

 private:
  // The list holding the series, with its position and its parent (null at the top).
  struct TPlace {
    TSeriesList* List = nullptr;
    size_t Index = 0;
    TFB2Series* Parent = nullptr;
    TSeriesList* ParentList = nullptr;
  };
  TPlace Find(TFB2Series* se);
  // Takes the series at a place out of its list.
  static std::unique_ptr<TFB2Series> TakeOut(const TPlace& place);
  // The series' warning lines; true when it has a problem.
  bool CheckSeries(TFB2Series& se);
  void AddNodes(QTreeWidget* tree, QTreeWidgetItem* parent, TSeriesList& list, const TFB2Series* selser, bool& problem,
                QTreeWidgetItem*& selected);
  void Select(QTreeWidget* tree, const TFB2Series* se);
  // Walks a tree's series depth first until visit answers false; false then.
  bool ForEach(TSeriesList& list, const std::function<bool(TFB2Series&)>& visit);
  void Changed(TFB2Series* selser);
  void WriteRules(TFB2Series& se, int mode, bool replace, int options, const QString& newName, const QString& nameData,
                  const QString& lang);

  TEditorHost& host_;
};

}  // namespace shelvix
