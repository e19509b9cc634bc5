// Weighing-scale labels at the counter: a scanned label adds its item with the weight as the
// quantity, or with the quantity that makes the printed price.

#include "screens/home/counter/HomeController.h"

#include "domain/sale/Cart.h"
#include "domain/sale/CartPricing.h"
#include "domain/sale/ScaleLabel.h"
#include "framework/Notifier.h"
#include "storage/CatalogueCache.h"
#include "storage/ScaleLabelSettings.h"

#include <QScopeGuard>

namespace kalvory {

namespace {

QString quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

} // namespace

// The settings are read again on each call, and with no formats configured the catalogue is not
// searched. A code that matches a format but has a wrong check digit, a zero value or an unknown
// item still counts as a scale label here, so that addScaleLabel can explain the refusal.
bool HomeController::isScaleLabel(const QString& code) const {
    const auto formats = ScaleLabelSettings(m_storage).formats();
    return !formats.empty() && sale::readScaleLabelItem(formats, m_catalogue, code.toStdString()).kind !=
                                   sale::ScaleLabelReading::Kind::NotALabel;
}

// Runs as a coroutine that may suspend at the batch dialog, so the text is taken by value and the
// focus handle as a QPointer; a reference to the caller's string could dangle by the time it
// resumes.
QCoro::Task<> HomeController::addScaleLabel(QString raw, QPointer<FocusHandle> focusNode) {
    using Kind = sale::ScaleLabelReading::Kind;
    const QString code = raw.trimmed();
    // Created before the label is looked up, so that refuse can ask it whether the lookup ran into
    // damage.
    const CatalogueDamageWatch damage(products());
    const sale::ScaleLabelReading reading =
        sale::readScaleLabelItem(ScaleLabelSettings(m_storage).formats(), m_catalogue, code.toStdString());
    const bool weighed = reading.holds == sale::ScaleLabelFormat::Holds::Weight;
    const auto tell = [this, &focusNode](const QString& message, const QString& title) {
        m_notifier.error(message, title);
        if (focusNode) {
            focusNode->requestFocus();
        }
    };
    // Only before the batch dialog: a sync may replace the catalogue the watch looks at meanwhile.
    const auto refuse = [&](const QString& message, const QString& title) {
        // Damage is reported ahead of the caller's message, because an item missing from a damaged
        // catalogue is not proof of a bad label.
        if (const auto damaged = damage.damage()) {
            tell(*damaged, QStringLiteral("Catalogue damaged"));
        } else {
            tell(message, title);
        }
    };
    switch (reading.kind) {
    // Ends without a message and without moving the focus, unlike the refusals below.
    case Kind::NotALabel:
        co_return;
    case Kind::WrongCheckDigit:
        refuse(QStringLiteral("The check digit of scale label %1 is wrong: the label was misread or is damaged. "
                              "Scan it again.")
                   .arg(quoted(code)),
               QStringLiteral("Scale label not read"));
        co_return;
    case Kind::NoValue:
        refuse(QStringLiteral("Scale label %1 shows %2 of 0: nothing was added.")
                   .arg(quoted(code), weighed ? QStringLiteral("a weight") : QStringLiteral("a price")),
               QStringLiteral("Scale label not used"));
        co_return;
    case Kind::UnknownItem:
        refuse(QStringLiteral("Scale label %1 is for item code %2, which no offline item has.")
                   .arg(quoted(code), quoted(QString::fromStdString(reading.itemCode))),
               QStringLiteral("Item not found"));
        co_return;
    case Kind::Label:
        break;
    }
    // The row is optional and is dereferenced only when set; a missing row and a row whose product
    // cannot be built both end in the refusal below.
    const ProductPtr product = reading.row ? products().product(*reading.row) : nullptr;
    if (!product) {
        refuse(QStringLiteral("Scale label %1 is for an item that cannot be read.").arg(quoted(code)),
               QStringLiteral("Item not found"));
        co_return;
    }

    // As a scan of the item's own barcode: the batch is chosen first, and Ctrl+S waits for it.
    QPointer<HomeController> self(this);
    ++m_addsWaiting;
    // Undoes the increment on each way out, the early co_return paths included. It goes through
    // the QPointer because the controller may be destroyed while the batch dialog is open.
    const auto waited = qScopeGuard([self] {
        if (self) {
            --self->m_addsWaiting;
        }
    });
    std::optional<Batches> batch;
    if (product->batches && !product->batches->empty()) {
        auto asked = _showBatchDialog(product);
        const std::optional<SelectedBatch> selected = co_await std::move(asked);
        // From the co_await on, the controller may be gone, so this test must come before any use
        // of a member. The lambdas above capture this and depend on it too.
        if (!self) {
            co_return;
        }
        if (!selected) {
            _onAddCancelled(focusNode, {});
            co_return;
        }
        batch = selected->batch;
    }
    // An item without batches and a chosen batch without an id both give an empty id here, and
    // both cart lookups below use the same value.
    const std::optional<std::int64_t> batchId = batch ? batch->id : std::nullopt;

    // The line the label's quantity joins (a second pack of the same item adds to it), priced as
    // the counter prices it; a new line is priced as the add will price it.
    const CartProduct* existing = findExistingCartLine(*product, batchId);
    // Kept as a number because addItem changes the cart before the total is written.
    const double before = existing ? existing->quantity : 0.0;
    CartProduct priced;
    if (existing) {
        priced = *existing;
    } else {
        const auto price = sale::priceFor(*product, batch ? &*batch : nullptr, getSelectedUnit(*product), batchFlags(),
                                          getTaxRate(*product));
        if (!price) {
            _onAddCancelled(focusNode, {}); // the add would be refused: a batch line without a unit
            co_return;
        }
        // Only the item, price and discount are filled in for a line that does not exist yet; the
        // other fields keep their defaults.
        priced.item = product;
        priced.price = price->price;
        priced.discountPercent = price->discountPercent;
    }
    const QString name = QString::fromStdString(product->name.value_or(std::string()));
    std::optional<double> quantity;
    if (weighed) {
        quantity = reading.value();
    } else {
        quantity = sale::quantityForPrice(reading.paise(), priced, getTaxRate(*product));
        if (!quantity) {
            tell(QStringLiteral("%1 has no selling price at the counter, so the price on scale label %2 cannot be "
                                "turned into a quantity.")
                     .arg(quoted(name), quoted(code)),
                 QStringLiteral("Scale label not used"));
            co_return;
        }
    }
    // Written as a negated comparison so that a NaN quantity is refused too: NaN makes any
    // comparison false, and a plain "greater than" test would let it through. A total exactly at
    // the limit is accepted.
    if (!(before + *quantity <= sale::kMaxQuantity)) {
        tell(QStringLiteral("Scale label %1 would take the quantity of %2 past what a line holds.")
                 .arg(quoted(code), quoted(name)),
             QStringLiteral("Scale label not used"));
        co_return;
    }
    addItem(product, batch);
    // Looked up afresh, since the add may have created the line or moved the one found earlier. No
    // line here means the add did not go through.
    const CartProduct* line = findExistingCartLine(*product, batchId);
    if (!line) {
        _onAddCancelled(focusNode, {});
        co_return;
    }
    // Sets the total instead of adding to it, so whatever quantity addItem gave the line is
    // replaced: 1.25 before and a label of 0.75 give 2. Seventeen significant digits let the
    // double survive the trip through text, where the default six would turn 1234.567 into
    // 1234.57.
    updateQuantity(QString::fromStdString(line->cartLineId), QString::number(before + *quantity, 'g', 17));
    setSelectedProduct(nullptr);
    focusLater(focusNode, 100);
}

} // namespace kalvory
