/*
 * Presents the current product list to Qt views as one line of text per row, replaced as a whole
 * and translated from row to product and back.
 */
#include "screens/home/ItemSearchModel.h"

namespace kalvory {

void ItemSearchModel::setResults(sale::ProductList results) {
    // The swap must lie between the two reset calls, so that views discard indexes and selections
    // belonging to the old rows.
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

ItemSearchModel::ProductPtr ItemSearchModel::productAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_results.size())
        return nullptr;
    return m_results[static_cast<std::size_t>(row)];
}

int ItemSearchModel::rowOfProduct(const ProductPtr& product) const {
    if (!product)
        return -1;
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        const ProductPtr& p = m_results[i];
        // The id comparison finds a product again after a new search has loaded it as another
        // object. Products without an id match by pointer only.
        if (p == product || (p && p->id && p->id == product->id))
            return static_cast<int>(i);
    }
    return -1;
}

QString ItemSearchModel::rowText(const Product& product) {
    return QString::fromStdString(product.item_code.value_or(std::string())) + QStringLiteral("  •  ")
           + QString::fromStdString(product.name.value_or(std::string()));
}

int ItemSearchModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_results.size());
}

QVariant ItemSearchModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    const ProductPtr product = productAt(index.row());
    if (!product || index.column() != 0)
        return {};
    return rowText(*product);
}

} // namespace kalvory
