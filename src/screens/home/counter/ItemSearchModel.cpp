/*
 * Serves item search results to a Qt view, one row for each entry of the list last passed to
 * setResults. Painting goes through rowCount and data, while productAt and rowOfProduct translate
 * between rows and products. A row number is good only until the next setResults.
 */
#include "screens/home/counter/ItemSearchModel.h"

namespace kalvory {

void ItemSearchModel::setResults(sale::ProductList results) {
    // The list must be swapped between the two reset calls, so that views drop their old indexes.
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

ItemSearchModel::ProductPtr ItemSearchModel::productAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_results.size()) {
        return nullptr;
    }
    return m_results[static_cast<std::size_t>(row)];
}

int ItemSearchModel::rowOfProduct(const ProductPtr& product) const {
    if (!product) {
        return -1;
    }
    // By the keys: looking does not build every row's product.
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        // A row without an id must not reach the id comparison; it is matched by product pointer
        // instead, which does fetch the product.
        const std::optional<std::int64_t> id = m_results.keys(i).id;
        if ((id && id == product->id) || (!id && m_results[i] == product)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString ItemSearchModel::rowText(const Product& product) {
    return QString::fromStdString(product.item_code.value_or(std::string())) + QStringLiteral("  •  ") +
           QString::fromStdString(product.name.value_or(std::string()));
}

int ItemSearchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_results.size());
}

QVariant ItemSearchModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
        return {};
    }
    // From the keys alone: painting a row does not build its product.
    if (index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_results.size() || index.column() != 0) {
        return {};
    }
    const sale::ProductKeys keys = m_results.keys(static_cast<std::size_t>(index.row()));
    const auto text = [](const std::optional<std::string_view>& t) {
        // A string_view need not end in a null character, so the length is passed along.
        return t ? QString::fromUtf8(t->data(), qsizetype(t->size())) : QString();
    };
    return text(keys.item_code) + QStringLiteral("  •  ") + text(keys.name);
}

} // namespace kalvory
