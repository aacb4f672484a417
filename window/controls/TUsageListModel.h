// Every interface's usage of today and of its current month period as rows
// of a table, for the usage page's list: display texts for the eye and for
// screen readers, numbers under SortRole so that sorting goes by value.
// Holds the plain figures it is handed, nothing else.
#pragma once

#include "DisplayText.h"
#include "UsageOverview.h"

#include <QAbstractTableModel>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TUsageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn {
        Name,
        Description,
        TodayIn,
        TodayOut,
        TodayBoth,
        PeriodIn,
        PeriodOut,
        PeriodBoth,
        Share,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int IdentityRole = Qt::UserRole + 1;

    explicit TUsageListModel(QObject* parent);

    // The rows as handed; `hidden` names the interfaces that have no tab.
    // The same interfaces in the same order keep their rows (and so the
    // selection and the scroll position); any other list starts over.
    void SetInterfaces(std::vector<TInterfaceOverview> interfaces,
                       const std::unordered_set<std::string>& hidden);
    void Clear();
    // Tells the views that the headers and texts are in another language.
    void Retranslate();
    // Nullptr when the list does not hold it.
    const TInterfaceOverview* Find(const std::string& identity) const;
    int RowOf(const std::string& identity) const;
    bool IsHidden(int row) const { return hidden_[static_cast<std::size_t>(row)] != 0; }

    // The name with the hidden mark, as the list shows it.
    static QString NameText(const TInterfaceOverview& row, bool hidden);
    static QString ShareText(const TInterfaceOverview& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TInterfaceOverview> rows_;
    std::vector<char> hidden_;
    std::unordered_map<std::string, int> rowOf_;
    TNumberSeparators separators_;
};
