#pragma once

#include "domain/sale/CatalogueIndex.h"

#include <QAbstractListModel>

namespace kalvory {

// The item search results as list rows ("code  •  name"). Holds the result list as the counter
// handed it over (row numbers into the shared catalogue) and builds a row's text only when the
// view paints it, so a list of the whole catalogue costs nothing to show.
class ItemSearchModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using ProductPtr = sale::ProductList::ProductPtr;

    explicit ItemSearchModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setResults(sale::ProductList results);
    const sale::ProductList& results() const { return m_results; }
    ProductPtr productAt(int row) const;
    // The first row showing the same entry (the same id; without ids, the same product), or -1.
    int rowOfProduct(const ProductPtr& product) const;

    static QString rowText(const Product& product);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    sale::ProductList m_results;
};

} // namespace kalvory
