#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kalvory {

class HomeController;
namespace itemstable {
struct ColumnSpec;
}
struct CartProduct;
struct Product;

// One cart line in the items table. A row belongs to one cartLineId for its whole life, so what is
// typed in it survives other lines coming and going; the table hands it its line again after every
// cart change and the row rewrites only the fields whose value changed elsewhere.
class SaleItemRow final : public QFrame {
    Q_OBJECT
public:
    SaleItemRow(HomeController& controller, const CartProduct& line, int position, bool showBatchColumn,
                QWidget* parent = nullptr);

    const QString& cartLineId() const { return m_cartLineId; }
    // The line as it is now and its place in the cart (0-based).
    void setLine(const CartProduct& line, int position);

    // The short form of a quantity: a whole number without decimals ("5"), any other number in the
    // shortest text that reads back as the same double ("2.5", "0.1").
    static QString quantityText(double quantity);

private:
    enum class Field { None, Quantity, Price, PriceInc, DiscountPercent, DiscountAmount };

    void addCell(QHBoxLayout* layout, const itemstable::ColumnSpec& spec, QWidget* content);
    QLineEdit* makeField(Field field, const QString& name, const QString& title);
    QLabel* makeValue(const QString& name, const QString& title, bool bold);
    QWidget* makeUnitBox(const Product* item);
    void onEdited(Field field, const QString& text);
    // Applies the line; `typed` is the field whose own text produced it (never rewritten from it).
    void apply(const CartProduct& line, Field typed);
    void showValueInUse(Field field);
    void showBatch(const std::optional<std::string>& batchName);
    void showUnit(std::optional<std::int64_t> unitId);
    void onUnitChosen(int index);
    const CartProduct* currentLine() const;

    // The counter may go with its route while this row waits for its own deletion.
    QPointer<HomeController> m_controller;
    const QString m_cartLineId;
    std::shared_ptr<const Product> m_item;

    QLabel* m_number = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_batch = nullptr;
    QLineEdit* m_quantity = nullptr;
    QComboBox* m_unit = nullptr; // none when the item has no units
    QLineEdit* m_price = nullptr;
    QLineEdit* m_priceInc = nullptr;
    QLabel* m_gross = nullptr;
    QLineEdit* m_discountPercent = nullptr;
    QLineEdit* m_discountAmount = nullptr;
    QLabel* m_taxable = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_total = nullptr;
    QToolButton* m_delete = nullptr;

    // The values the fields were last brought up to date with.
    double m_lastQuantity = 0.0;
    double m_lastPrice = 0.0;
    double m_lastPriceInc = 0.0;
    double m_lastDiscountPercent = 0.0;
    double m_lastDiscountAmount = 0.0;
    std::optional<std::int64_t> m_lastUnitId;
    std::optional<std::string> m_lastBatchName;
    std::vector<std::int64_t> m_unitIds; // the unit box's entries
    std::vector<int> m_unitIndexes;      // their places in the item's units
};

} // namespace kalvory
