/*
 * Feeds the usage list from a vector of interface figures that is replaced whole and not edited in
 * place. SetInterfaces takes the rows, lays a hidden flag beside each and indexes them by
 * identity; it is the one place that writes the three, which keeps them in step. data() then
 * answers by role from those rows: formatted text to show, raw values to sort by, the identity to
 * find an interface again from a view's index. Clear takes the same path with an empty list.
 */
#include "TUsageListModel.h"

#include <QLocale>

#include <algorithm>

#include <utility>

namespace {
// The columns' headers, translated where they are shown.
const char* const Headers[TUsageListModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("TUsageListModel", "Interface"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Description"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Today download"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Today upload"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Today total"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Month download"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Month upload"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Month total"),
    QT_TRANSLATE_NOOP("TUsageListModel", "Allowance used"),
};

// Meant for the octet columns alone: data() deals with Name, Description and Share before it calls
// this, so the default branch stands for PeriodBoth.
std::uint64_t Octets(const TInterfaceOverview& row, int column) {
    switch (column) {
    case TUsageListModel::TodayIn:
        return row.Today.In;
    case TUsageListModel::TodayOut:
        return row.Today.Out;
    case TUsageListModel::TodayBoth:
        return row.Today.Both();
    case TUsageListModel::PeriodIn:
        return row.ThisPeriod.In;
    case TUsageListModel::PeriodOut:
        return row.ThisPeriod.Out;
    default:
        return row.ThisPeriod.Both();
    }
}
} // namespace

TUsageListModel::TUsageListModel(QObject* parent)
    : QAbstractTableModel(parent), separators_(SystemNumberSeparators()) {}

void TUsageListModel::SetInterfaces(std::vector<TInterfaceOverview> interfaces,
                                    const std::unordered_set<std::string>& hidden) {
    // Read anew with each list, so a changed number format of the system shows from the next
    // refresh on.
    separators_ = SystemNumberSeparators();
    // Only identities count, not figures: A, B followed by A, B with new totals is the same list,
    // B, A is not. The sizes are compared first because std::equal would otherwise read past the
    // end of a shorter rows_.
    const bool sameRows =
        interfaces.size() == rows_.size() &&
        std::equal(interfaces.begin(), interfaces.end(), rows_.begin(),
                   [](const auto& a, const auto& b) { return a.Identity == b.Identity; });
    if (!sameRows) {
        // The reset has to open before rows_ changes and close once the flags and the index are
        // rebuilt, as views ask for the data again when it ends.
        beginResetModel();
    }
    rows_ = std::move(interfaces);
    hidden_.assign(rows_.size(), 0);
    rowOf_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        hidden_[i] = hidden.count(rows_[i].Identity) != 0 ? 1 : 0;
        // Should an identity come twice, emplace keeps the first row for it.
        rowOf_.emplace(rows_[i].Identity, static_cast<int>(i));
    }
    if (!sameRows) {
        endResetModel();
    } else if (!rows_.empty()) {
        // Both corners are inclusive, hence the minus ones; an empty list has no last cell to
        // name.
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1));
    }
}

// No translated text is stored, so signalling is enough. The cells are included because the hidden
// mark and "No allowance" are translated too.
void TUsageListModel::Retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1));
    }
}

void TUsageListModel::Clear() {
    SetInterfaces({}, {});
}

// The pointer leads into rows_ and is good until the next SetInterfaces or Clear.
const TInterfaceOverview* TUsageListModel::Find(const std::string& identity) const {
    const int row = RowOf(identity);
    return row < 0 ? nullptr : &rows_[static_cast<std::size_t>(row)];
}

int TUsageListModel::RowOf(const std::string& identity) const {
    const auto found = rowOf_.find(identity);
    return found == rowOf_.end() ? -1 : found->second;
}

// An interface without a name goes by its identity.
QString TUsageListModel::NameText(const TInterfaceOverview& row, bool hidden) {
    QString name = QString::fromStdString(row.Name.empty() ? row.Identity : row.Name);
    return hidden ? name + tr(" (hidden)") : name;
}

// One decimal in the system's number format: 42.37 gives "42.4%" where the decimal sign is a
// point.
QString TUsageListModel::ShareText(const TInterfaceOverview& row) {
    if (row.Level == TAllowanceLevel::None) {
        return tr("No allowance");
    }
    return QLocale::system().toString(row.SharePercent, 'f', 1) + QLatin1Char('%');
}

// Rows have no children, so a valid parent counts none; a tree view would otherwise look for a
// table under each row.
int TUsageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TUsageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TUsageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TInterfaceOverview& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (column == Name) {
            return NameText(row, IsHidden(index.row()));
        }
        if (column == Description) {
            return QString::fromStdString(row.Description);
        }
        if (column == Share) {
            return ShareText(row);
        }
        return QString::fromStdString(FormatByteCount(Octets(row, column), separators_));
    case SortRole:
        if (column == Name || column == Description) {
            return data(index, Qt::DisplayRole);
        }
        if (column == Share) {
            // No allowance sorts below every share.
            return row.Level == TAllowanceLevel::None ? -1.0 : row.SharePercent;
        }
        // A number rather than the shown text, since as text "10" would sort before "9".
        return QVariant::fromValue<qulonglong>(Octets(row, column));
    case IdentityRole:
        return QString::fromStdString(row.Identity);
    case Qt::ToolTipRole:
        if (column == Name || column == Description) {
            return PlainToolTip(column == Name ? NameText(row, IsHidden(index.row()))
                                               : QString::fromStdString(row.Description));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Name || column == Description) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TUsageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Also keeps a section outside the columns from reading past the end of Headers.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return tr(Headers[section]);
    }
    return {};
}
