#pragma once

#include "domain/escpos/EscPosReader.h"

#include <QDialog>

namespace kalvory {

class Dimensions;

// The paper a receipt comes out on, drawn from what the ESC/POS reader made of its bytes: text in
// its styles and columns, raster lines dot for dot, the drawer pulse and the cut as marks.
// One device pixel per printer dot, so columns line up exactly as on the printer.
class ReceiptPaper final : public QWidget {
    Q_OBJECT
public:
    ReceiptPaper(escpos::PrintedDocument document, int lineDots, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int eventHeight(const escpos::PrintEvent& event) const;

    escpos::PrintedDocument m_document;
    int m_lineDots;
};

// A window with the receipt as it would print. Closed with its button or Escape.
class ReceiptPreview final : public QDialog {
    Q_OBJECT
public:
    ReceiptPreview(const QString& title, const QByteArray& bytes, int lineDots, const Dimensions& dimensions,
                   QWidget* parent);

    // Shows the preview over `parent` without waiting for it to close.
    static ReceiptPreview* show(QWidget* parent, const Dimensions& dimensions, const QString& title,
                                const QByteArray& bytes, int lineDots);
};

} // namespace kalvory
