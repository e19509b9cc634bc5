/*
 * Turns the controller's sales into card texts and serves them to a list view by row and role.
 * reload() does the work: it formats every sale once, keeps the result in m_texts, drops expanded
 * ids whose sale is gone and reads the payment names again. data() then answers from m_texts, but
 * goes back to the controller's list by the same row for the sale id and the expanded state. The
 * two lists must therefore match row for row, so reload() has to follow a change of the
 * controller's sales before the view reads again.
 */
#include "screens/history/SalesListModel.h"

#include "domain/NumberFormat.h"
#include "domain/records/OfflineSaleRecord.h"
#include "framework/Logging.h"
#include "screens/history/HistoryController.h"
#include "storage/LocalStorageService.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <exception>

namespace kalvory {

namespace {

// An absent text becomes an empty QString, so callers test isEmpty() and need no case of their own
// for a missing value.
QString qs(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

// The application's one locale, whatever the PC is set to.
const QLocale& usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The AP in the pattern makes hh a 12-hour value: 15:05:40 reads "03:05 PM", and the seconds are
// not shown.
QString cardTime(const LocalDateTime& t) {
    const QDateTime moment(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    return usEnglish().toString(moment, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

} // namespace

// Builds one card. The number depends on the screen's mode, while the badge depends on the sale
// itself, with an uploaded sale settled first, then one awaiting confirmation, then the rest.
SaleCardTexts SaleCardTexts::of(const OfflineSaleRecord& sale, bool orderMode, std::size_t itemCount) {
    SaleCardTexts t;
    const QString invoice = qs(sale.invoice_number);
    if (orderMode) {
        t.number =
            QStringLiteral("ORDER NO - ") + (sale.order_number ? QString::number(*sale.order_number) : QString());
        // Blanks alone count as no invoice number; a number that is shown keeps its text as
        // stored.
        if (!invoice.trimmed().isEmpty()) {
            t.invoiceLine = QStringLiteral("INVOICE NO - ") + invoice;
        }
    } else {
        t.number = QStringLiteral("#") + invoice;
    }
    QStringList parts;
    const QString customer = qs(sale.customer_name);
    if (!customer.isEmpty()) {
        parts << customer;
    }
    // Joining a list puts the separator between existing parts, so a sale without a customer
    // starts at the count: "2 items · 15 Dec 2026, 10:00 AM".
    parts << HistoryFormat::itemCount(itemCount) << cardTime(sale.created_at);
    t.details = parts.join(QStringLiteral(" · "));
    t.total = HistoryFormat::amount(sale.grand_total);
    t.cancelled = sale.isCancelled();
    t.uploaded = HistoryController::isUploaded(sale);
    if (t.uploaded) {
        t.status = t.cancelled ? QStringLiteral("Cancelled, Uploaded") : QStringLiteral("Uploaded");
        return t;
    }
    // An upload that was sent and never answered: the server may hold this sale already.
    if (sale.isAwaitingUploadConfirmation()) {
        t.status = t.cancelled ? QStringLiteral("Cancelled, Not Confirmed") : QStringLiteral("Sent, Not Confirmed");
    } else {
        // Orders are never uploaded (an order becomes an invoice first): they are not waiting to sync.
        t.status = t.cancelled      ? QStringLiteral("Cancelled")
                   : sale.isOrder() ? QStringLiteral("Stored Order")
                                    : QStringLiteral("Pending Sync");
    }
    return t;
}

QString SaleCardTexts::spoken() const {
    // Number, status and total come first so a listener hears what tells cards apart before the
    // longer details.
    QStringList parts{number, status, total};
    if (!invoiceLine.isEmpty()) {
        parts << invoiceLine;
    }
    parts << details;
    return parts.join(QStringLiteral(", "));
}

QString HistoryFormat::amount(double value) { return QString::fromStdString(NumberFormat::fixed2(value)); }

QString HistoryFormat::quantity(double value) {
    // Below 1e15 a whole double is exact and fits a long long, so the cast loses nothing: 2.0
    // gives "2". NaN and infinity fail isfinite() first, because casting them would be undefined;
    // they take the path below, as 2.5 does.
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<long long>(value));
    }
    std::string text = NumberFormat::shortest(value);
    return QString::fromStdString(text);
}

QString HistoryFormat::itemCount(std::size_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

SalesListModel::SalesListModel(HistoryController& controller, LocalStorageService& storage, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller), m_storage(storage) {
    // Fills the model at once, so a view attached right after construction has its rows.
    reload();
}

SalesListModel::~SalesListModel() = default;

void SalesListModel::reload() {
    // Everything that rowCount() and data() read changes between this call and endResetModel(). A
    // view drops its indexes on the reset, so m_texts must not be touched outside the pair.
    beginResetModel();
    const bool orderMode = m_controller.isOrderMode();
    m_texts.clear();
    m_texts.reserve(m_controller.sales().size());
    QSet<std::int64_t> present;
    const auto& sales = m_controller.sales();
    for (std::size_t row = 0; row < sales.size(); ++row) {
        m_texts.push_back(SaleCardTexts::of(sales[row], orderMode, m_controller.itemCount(row)));
        present.insert(sales[row].id);
    }
    // A sale missing from this reload loses its expanded state, so it is collapsed if a later
    // reload brings it back.
    m_expanded.intersect(present);
    m_paymentNames.clear();
    // The names are an extra: a failed read is logged and the sales still show. Catching it here
    // also makes sure endResetModel() runs, without which the view would stay in the middle of a
    // reset.
    try {
        for (const Ledger& method : m_storage.offlinePaymentMethods()) {
            if (method.id && method.name && !method.name->empty()) {
                m_paymentNames.insert(*method.id, QString::fromStdString(*method.name));
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("History: the payment methods could not be read: ") +
                                         QString::fromUtf8(e.what());
    }
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int SalesListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_texts.size()); }

// Does no range check, so the row must be below rowCount(). The reference points into the
// controller's list and must not be kept over a change of it.
const OfflineSaleRecord& SalesListModel::sale(int row) const { return m_controller.sales()[std::size_t(row)]; }

QVariant SalesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_texts.size())) {
        return {};
    }
    const SaleCardTexts& t = m_texts[std::size_t(index.row())];
    switch (role) {
    // The number doubles as the display text, which gives views and delegates that know nothing of
    // the custom roles something to show.
    case Qt::DisplayRole:
    case NumberRole:
        return t.number;
    case Qt::AccessibleTextRole:
        return t.spoken();
    case InvoiceLineRole:
        return t.invoiceLine;
    case DetailsRole:
        return t.details;
    case TotalRole:
        return t.total;
    case CancelledRole:
        return t.cancelled;
    case StatusRole:
        return t.status;
    case UploadedRole:
        return t.uploaded;
    case ExpandedRole:
        return isExpanded(index.row());
    case SaleIdRole:
        // std::int64_t is long on some platforms and long long on others; the cast gives QVariant
        // the same type on both.
        return qlonglong(sale(index.row()).id);
    default:
        return {};
    }
}

QHash<int, QByteArray> SalesListModel::roleNames() const {
    // Starts from the base class's names, so the standard ones such as "display" stay usable
    // beside the custom ones.
    auto names = QAbstractListModel::roleNames();
    names.insert(NumberRole, "number");
    names.insert(InvoiceLineRole, "invoiceLine");
    names.insert(DetailsRole, "details");
    names.insert(TotalRole, "total");
    names.insert(CancelledRole, "cancelled");
    names.insert(StatusRole, "status");
    names.insert(UploadedRole, "uploaded");
    names.insert(ExpandedRole, "expanded");
    names.insert(SaleIdRole, "saleId");
    return names;
}

bool SalesListModel::isExpanded(int row) const {
    // The range test comes first because sale() would read past the list for a bad row.
    return row >= 0 && row < int(m_texts.size()) && m_expanded.contains(sale(row).id);
}

void SalesListModel::setExpanded(int row, bool expanded) {
    // Asking for the state a row already has emits nothing, so a listener that calls back with the
    // same value cannot start a loop.
    if (row < 0 || row >= int(m_texts.size()) || isExpanded(row) == expanded) {
        return;
    }
    if (expanded) {
        m_expanded.insert(sale(row).id);
    } else {
        m_expanded.remove(sale(row).id);
    }
    const QModelIndex at = index(row);
    // The set is already updated, so a listener to either signal reads the new state from
    // isExpanded(). Naming the role tells the view that the texts are unchanged.
    Q_EMIT dataChanged(at, at, {ExpandedRole});
    Q_EMIT expandedChanged(row, expanded);
}

QString SalesListModel::paymentName(std::int64_t paymentModeId) const {
    return m_paymentNames.value(paymentModeId, QStringLiteral("Unknown Payment"));
}

} // namespace kalvory
