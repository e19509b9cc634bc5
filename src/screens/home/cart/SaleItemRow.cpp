#include "screens/home/cart/SaleItemRow.h"

#include "domain/NumberFormat.h"
#include "domain/records/CartProduct.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/cart/SaleItemColumns.h"
#include "widgets/Theme.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace kalvory {

using namespace itemstable;

namespace {

QString fixed2(double value) { return QString::fromStdString(NumberFormat::fixed2(value)); }

// Puts new text in a field only when it differs; setText leaves the cursor at the end.
void rewrite(QLineEdit* field, const QString& text) {
    if (field && field->text() != text) {
        field->setText(text);
    }
}

void setLabel(QLabel* label, const QString& text) {
    if (label && label->text() != text) {
        label->setText(text);
    }
}

// One line of text cut with an ellipsis at the width it is given. Its minimum width is small so
// a long item name never widens its column.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {10, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// The unit dropdown drawn like the fields beside it: a thin rounded box, the unit's name and a
// small chevron (style sheets would drop the arrow and there are no image files to give it).
class UnitBox final : public QComboBox {
public:
    explicit UnitBox(QWidget* parent) : QComboBox(parent) {
        QFont f = font();
        f.setPixelSize(13);
        setFont(f);
    }

protected:
    // A closed box changes its unit only through the opened list: Qt's arrows, Home/End, page
    // keys, typed letters and the wheel would switch the unit, and reprice the line, unseen.
    // Space, F4, Alt+arrow, Enter open the list; the other keys go on to the table.
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool alt = event->modifiers().testFlag(Qt::AltModifier);
        if (key == Qt::Key_Space || key == Qt::Key_F4 || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
            QComboBox::keyPressEvent(event);
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showPopup();
        } else {
            event->ignore();
        }
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(hasFocus() ? theme::kAccent : kLine, 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box, 6, 6);
        const QRect textArea = rect().adjusted(8, 0, -18, 0);
        painter.setPen(Qt::black);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(currentText(), Qt::ElideRight, textArea.width()));
        const QPointF c(width() - 11.0, height() / 2.0);
        painter.setPen(QPen(theme::kDarkGrey, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF chevron[] = {c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)};
        painter.drawPolyline(chevron, 3);
    }
};

} // namespace

QString SaleItemRow::quantityText(double quantity) {
    std::string text = NumberFormat::shortest(quantity);
    if (text.size() > 2 && text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return QString::fromStdString(text);
}

SaleItemRow::SaleItemRow(HomeController& controller, const CartProduct& line, int position, bool showBatchColumn,
                         QWidget* parent)
    : QFrame(parent), m_controller(&controller), m_cartLineId(QString::fromStdString(line.cartLineId)),
      m_item(line.item) {
    setObjectName(QStringLiteral("saleItemRow"));
    setProperty("cartLineId", m_cartLineId);
    setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    for (const ColumnSpec& spec : columns(showBatchColumn)) {
        const QString title = accessibleTitle(spec);
        QWidget* content = nullptr;
        switch (spec.column) {
        case Column::Number:
            m_number = new QLabel(this);
            m_number->setObjectName(QStringLiteral("lineNumber"));
            m_number->setAccessibleDescription(title);
            content = m_number;
            break;
        case Column::Item: {
            const QString name =
                QString::fromStdString(line.item ? line.item->name.value_or(std::string()) : std::string());
            m_name = new ElidedLabel(name, this);
            m_name->setObjectName(QStringLiteral("itemName"));
            m_name->setToolTip(name);
            m_name->setAccessibleName(name);
            content = m_name;
            break;
        }
        case Column::Batch:
            m_batch = new QPushButton(this);
            m_batch->setObjectName(QStringLiteral("batchBox"));
            m_batch->setAccessibleName(title);
            m_batch->setFixedSize(spec.width - 2 * kCellPadding, kFieldHeight);
            m_batch->setCursor(Qt::PointingHandCursor);
            m_batch->setFocusPolicy(Qt::TabFocus); // a click leaves the keyboard where it was
            connect(m_batch, &QPushButton::clicked, this, [this] {
                if (m_controller) {
                    m_controller->showBatchList(m_cartLineId);
                }
            });
            content = m_batch;
            break;
        case Column::Quantity:
            content = m_quantity = makeField(Field::Quantity, QStringLiteral("quantityField"), title);
            break;
        case Column::Unit:
            content = makeUnitBox(line.item.get());
            break;
        case Column::Price:
            content = m_price = makeField(Field::Price, QStringLiteral("priceField"), title);
            break;
        case Column::PriceInc:
            content = m_priceInc = makeField(Field::PriceInc, QStringLiteral("priceIncField"), title);
            break;
        case Column::Gross:
            content = m_gross = makeValue(QStringLiteral("grossValue"), title, false);
            break;
        case Column::DiscountPercent:
            content = m_discountPercent =
                makeField(Field::DiscountPercent, QStringLiteral("discountPercentField"), title);
            break;
        case Column::DiscountAmount:
            content = m_discountAmount = makeField(Field::DiscountAmount, QStringLiteral("discountAmountField"), title);
            break;
        case Column::Taxable:
            content = m_taxable = makeValue(QStringLiteral("taxableValue"), title, false);
            break;
        case Column::Tax:
            content = m_tax = makeValue(QStringLiteral("taxAmount"), title, false);
            break;
        case Column::Total:
            content = m_total = makeValue(QStringLiteral("lineTotal"), title, true);
            break;
        case Column::Action:
            m_delete = new QToolButton(this);
            m_delete->setObjectName(QStringLiteral("deleteButton"));
            m_delete->setAccessibleName(QStringLiteral("Delete"));
            m_delete->setToolTip(QStringLiteral("Delete"));
            m_delete->setIcon(theme::tintedIcon(QStringLiteral("user-trash-symbolic"), theme::kError, 20));
            m_delete->setIconSize(QSize(20, 20));
            if (m_delete->icon().isNull()) { // no icon theme on this PC: a red cross still says it
                m_delete->setText(QStringLiteral("\u2715"));
            }
            m_delete->setFixedSize(kFieldHeight, kFieldHeight);
            m_delete->setCursor(Qt::PointingHandCursor);
            m_delete->setFocusPolicy(Qt::TabFocus);
            connect(m_delete, &QToolButton::clicked, this, [this] {
                if (m_controller) {
                    m_controller->removeLine(m_cartLineId);
                }
            });
            content = m_delete;
            break;
        }
        addCell(layout, spec, content);
    }

    // A new line: all five fields with two decimals, except a quantity that has more (a weighed
    // 1.255 kg must not read 1.26 beside a total worked from 1.255).
    const QString quantity = fixed2(line.quantity);
    m_quantity->setText(quantity.toDouble() == line.quantity ? quantity : quantityText(line.quantity));
    m_price->setText(fixed2(line.price));
    m_priceInc->setText(fixed2(line.priceInc));
    m_discountPercent->setText(fixed2(line.discountPercent));
    m_discountAmount->setText(fixed2(line.discountAmount));
    m_lastQuantity = line.quantity;
    m_lastPrice = line.price;
    m_lastPriceInc = line.priceInc;
    m_lastDiscountPercent = line.discountPercent;
    m_lastDiscountAmount = line.discountAmount;
    m_lastUnitId = line.unitId;
    showBatch(line.batchName);
    showUnit(line.unitId);
    setLine(line, position);
}

// Cells are spacings and the control itself, not boxes of their own: a row is rebuilt rarely,
// but a long cart holds many rows and every widget has its share of styling to carry.
void SaleItemRow::addCell(QHBoxLayout* layout, const ColumnSpec& spec, QWidget* content) {
    if (auto* label = qobject_cast<QLabel*>(content)) {
        label->setAlignment(spec.alignment);
    }
    if (content == m_delete) {
        const int left = (spec.width - kFieldHeight) / 2;
        layout->addSpacing(left);
        layout->addWidget(content);
        layout->addSpacing(spec.width - kFieldHeight - left);
        return;
    }
    const int inner = spec.width - 2 * kCellPadding;
    layout->addSpacing(kCellPadding);
    if (spec.column == Column::Item) {
        content->setMinimumWidth(inner);
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout->addWidget(content, 1);
    } else {
        content->setFixedWidth(inner);
        layout->addWidget(content);
    }
    layout->addSpacing(kCellPadding);
}

QLineEdit* SaleItemRow::makeField(Field field, const QString& name, const QString& title) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(title);
    edit->setFixedHeight(kFieldHeight);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only what the person types reaches the counter; texts the row writes itself do not.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { onEdited(field, text); });
    // Left with text the counter ignored or limited ("-10", a discount of 150), the field shows
    // the value the line holds, which is what the totals use and what is stored.
    connect(edit, &QLineEdit::editingFinished, this, [this, field] { showValueInUse(field); });
    return edit;
}

QLabel* SaleItemRow::makeValue(const QString& name, const QString& title, bool bold) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setAccessibleDescription(title); // its name is the amount it shows
    label->setProperty("valueCell", true);
    if (bold) {
        label->setProperty("strong", true);
    }
    label->setFixedHeight(kFieldHeight);
    return label;
}

QWidget* SaleItemRow::makeUnitBox(const Product* item) {
    if (item && item->item_units) {
        const auto& units = *item->item_units;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i].unit_id) {
                m_unitIds.push_back(*units[i].unit_id);
                m_unitIndexes.push_back(int(i));
            }
        }
    }
    if (m_unitIds.empty()) {
        auto* none = new QLabel(QStringLiteral("-"), this);
        none->setObjectName(QStringLiteral("unitBox"));
        none->setAccessibleDescription(QStringLiteral("UNIT"));
        none->setProperty("valueCell", true);
        none->setFixedHeight(kFieldHeight);
        return none;
    }
    m_unit = new UnitBox(this);
    m_unit->setObjectName(QStringLiteral("unitBox"));
    m_unit->setAccessibleName(QStringLiteral("UNIT"));
    m_unit->setFixedHeight(kFieldHeight);
    for (int index : m_unitIndexes) {
        const ItemUnits& unit = (*item->item_units)[std::size_t(index)];
        m_unit->addItem(QString::fromStdString(unit.unit && unit.unit->name ? *unit.unit->name : std::string()));
    }
    connect(m_unit, &QComboBox::activated, this, &SaleItemRow::onUnitChosen);
    return m_unit;
}

const CartProduct* SaleItemRow::currentLine() const {
    if (!m_controller) {
        return nullptr;
    }
    const std::string id = m_cartLineId.toStdString();
    for (const CartProduct& line : m_controller->cartItems()) {
        if (line.cartLineId == id) {
            return &line;
        }
    }
    return nullptr;
}

void SaleItemRow::onEdited(Field field, const QString& text) {
    if (!m_controller) {
        return;
    }
    switch (field) {
    case Field::Quantity:
        m_controller->updateQuantity(m_cartLineId, text);
        break;
    case Field::Price:
        m_controller->updatePrice(m_cartLineId, text);
        break;
    case Field::PriceInc:
        m_controller->updatePriceInc(m_cartLineId, text);
        break;
    case Field::DiscountPercent:
        m_controller->updateLineDiscount(m_cartLineId, text);
        break;
    case Field::DiscountAmount:
        m_controller->updateDiscountAmount(m_cartLineId, text);
        break;
    case Field::None:
        return;
    }
    const CartProduct* line = currentLine();
    if (!line) {
        return;
    }
    // The row brings itself up to date at once, knowing which field was typed in; the table's
    // pass after the cart change then finds nothing left to do here.
    apply(*line, field);
    switch (field) {
    case Field::Price:
        rewrite(m_priceInc, fixed2(line->priceInc));
        break;
    case Field::PriceInc:
        rewrite(m_price, fixed2(line->price));
        break;
    case Field::DiscountPercent:
        rewrite(m_discountAmount, fixed2(line->discountAmount));
        break;
    case Field::DiscountAmount:
        rewrite(m_discountPercent, fixed2(line->discountPercent));
        break;
    default:
        break;
    }
}

void SaleItemRow::showValueInUse(Field field) {
    const CartProduct* line = currentLine();
    if (!line) {
        return;
    }
    switch (field) {
    case Field::Quantity:
        rewrite(m_quantity, quantityText(line->quantity));
        break;
    case Field::Price:
        rewrite(m_price, fixed2(line->price));
        break;
    case Field::PriceInc:
        rewrite(m_priceInc, fixed2(line->priceInc));
        break;
    case Field::DiscountPercent:
        rewrite(m_discountPercent, fixed2(line->discountPercent));
        break;
    case Field::DiscountAmount:
        rewrite(m_discountAmount, fixed2(line->discountAmount));
        break;
    case Field::None:
        break;
    }
}

void SaleItemRow::setLine(const CartProduct& line, int position) {
    setLabel(m_number, QString::number(position + 1));
    apply(line, Field::None);
}

void SaleItemRow::apply(const CartProduct& line, Field typed) {
    if (line.quantity != m_lastQuantity) {
        // A cleared quantity field stays empty while the line holds 0.
        if (!(typed == Field::Quantity && m_quantity->text().trimmed().isEmpty())) {
            rewrite(m_quantity, quantityText(line.quantity));
        }
    }
    // A new unit brings a new price and discount: all four show the line's values.
    const bool unitChanged = line.unitId != m_lastUnitId;
    const auto follow = [&](Field field, QLineEdit* edit, double value, double last) {
        if (typed != field && (unitChanged || value != last)) {
            rewrite(edit, fixed2(value));
        }
    };
    follow(Field::Price, m_price, line.price, m_lastPrice);
    follow(Field::PriceInc, m_priceInc, line.priceInc, m_lastPriceInc);
    follow(Field::DiscountPercent, m_discountPercent, line.discountPercent, m_lastDiscountPercent);
    follow(Field::DiscountAmount, m_discountAmount, line.discountAmount, m_lastDiscountAmount);
    m_lastQuantity = line.quantity;
    m_lastPrice = line.price;
    m_lastPriceInc = line.priceInc;
    m_lastDiscountPercent = line.discountPercent;
    m_lastDiscountAmount = line.discountAmount;
    if (unitChanged) {
        m_lastUnitId = line.unitId;
        showUnit(line.unitId);
    }
    if (line.batchName != m_lastBatchName) {
        showBatch(line.batchName);
    }

    setLabel(m_gross, fixed2(line.grossValue));
    setLabel(m_taxable, fixed2(line.taxableValue));
    setLabel(m_tax, fixed2(line.taxAmount));
    setLabel(m_total, fixed2(line.total));
}

void SaleItemRow::showBatch(const std::optional<std::string>& batchName) {
    m_lastBatchName = batchName;
    if (!m_batch) {
        return;
    }
    if (batchName) {
        const QString name = QString::fromStdString(*batchName);
        m_batch->setProperty("hasBatch", true);
        m_batch->setIcon(theme::tintedIcon(QStringLiteral("view-reveal-symbolic"), theme::kAccent, 12));
        m_batch->setIconSize(QSize(12, 12));
        // The box is narrow: the name is cut to what fits beside the eye.
        m_batch->ensurePolished();
        const int room = m_batch->width() - 12 - 10; // beside the eye, its gap and the padding
        m_batch->setText(m_batch->fontMetrics().elidedText(name, Qt::ElideRight, room));
        m_batch->setToolTip(name);
        m_batch->setAccessibleDescription(name);
    } else {
        m_batch->setProperty("hasBatch", false);
        m_batch->setIcon(QIcon());
        m_batch->setText(QStringLiteral("+"));
        m_batch->setToolTip(QString());
        m_batch->setAccessibleDescription(QString());
    }
    // The tint follows the property.
    m_batch->style()->unpolish(m_batch);
    m_batch->style()->polish(m_batch);
}

void SaleItemRow::showUnit(std::optional<std::int64_t> unitId) {
    if (!m_unit) {
        return;
    }
    int index = -1;
    if (unitId) {
        for (std::size_t i = 0; i < m_unitIds.size(); ++i) {
            if (m_unitIds[i] == *unitId) {
                index = int(i);
                break;
            }
        }
    }
    if (m_unit->currentIndex() != index) {
        m_unit->setCurrentIndex(index);
    }
}

void SaleItemRow::onUnitChosen(int index) {
    if (index < 0 || std::size_t(index) >= m_unitIndexes.size() || !m_item || !m_item->item_units) {
        return;
    }
    if (!m_controller) {
        return;
    }
    const ItemUnits unit = (*m_item->item_units)[std::size_t(m_unitIndexes[std::size_t(index)])];
    m_controller->updateUnit(m_cartLineId, unit);
    if (const CartProduct* line = currentLine()) {
        apply(*line, Field::None);
    }
}

} // namespace kalvory
