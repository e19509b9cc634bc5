/*
 * Builds the sync screen and keeps it in step with OfflineSyncingController, which holds all the
 * sync state. Clicks go to the controller as sync or getAll calls; its stateChanged signal carries
 * no details, so each card and the SYNC ALL button read the getters again and redraw whole. The
 * online badge has its own signal, onlineChanged, which brings the new value with it. The
 * constructor builds everything once, and arrangeCards then moves the same six cards between one,
 * two and three columns as the window changes width.
 */
#include "screens/sync/OfflineSyncingView.h"

#include "framework/Logging.h"
#include "framework/Spawn.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "screens/common/BusyCircle.h"
#include "screens/common/LeaveOnEscape.h"
#include "screens/common/ScreenHeaderBar.h"
#include "screens/sync/OfflineSyncingController.h"
#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

using Kind = OfflineSyncingController::Kind;

// The object name goes into the selector so that the border stays on this frame. A bare QFrame
// rule would also draw it round the labels inside, because QLabel is itself a QFrame.
QFrame* whiteCard(QWidget* parent, const QString& name) {
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#%1 { background: white; border: 1px solid @border; border-radius: 12px; }").arg(name)));
    return card;
}

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A round tile holding the kind's icon.
QLabel* iconTile(const QIcon& icon, int size, QWidget* parent) {
    // The picture takes six tenths of the tile: for size 42 it is 25 px. iconLabel fixes the label
    // to that smaller size, so the next line must widen it to the whole tile, and a radius of size
    // / 2 (21) then makes it round.
    auto* label = iconLabel(icon, size * 6 / 10, parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(theme::css(theme::kAccentTint)).arg(size / 2));
    return label;
}

} // namespace

// One kind's card: icon, title, description, status line and its own "Sync" button.
class SyncCard final : public QFrame {
    Q_OBJECT
public:
    // Every measure inside the card derives from fontPx, so the card scales with the screen's
    // font: at 14 it is at least 98 px high and its button is 70 by 36. The name becomes the
    // object name, the style selector and the prefix of the child names, such as
    // productsCardStatus, so it has to differ from card to card.
    SyncCard(OfflineSyncingController& controller, Kind kind, const QString& title, const QString& description,
             const QString& name, int fontPx, QWidget* parent)
        : QFrame(parent), m_controller(controller), m_kind(kind) {
        setObjectName(name);
        setStyleSheet(theme::sheet(
            QStringLiteral("QFrame#%1 { background: white; border: 1px solid @border; border-radius: 12px; }")
                .arg(name)));
        setAccessibleName(title);
        setMinimumHeight(fontPx * 7);
        // Maximum keeps the card from growing taller than its contents ask for when the grid has
        // height to spare.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        row->addWidget(iconTile(drawnIcon::sync(theme::kAccent, 28), fontPx * 3, this), 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* titleLabel = new CustomText(title, fontPx * 1.15, this, Qt::black, QFont::Bold);
        titleLabel->setObjectName(name + QStringLiteral("Title"));
        m_description = new CustomText(description, fontPx * 0.9, this, theme::kDarkGrey, QFont::Normal);
        m_description->setObjectName(name + QStringLiteral("Description"));
        // The full text is kept apart from the label, whose own text may be a shortened form after
        // elide.
        m_descriptionText = description;
        m_description->setMinimumWidth(60);
        // With Ignored the label takes whatever width the row leaves it. Otherwise its text would
        // set its width while elide sets its text from that width, and a long description could
        // hold the card wide.
        m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* status = new QHBoxLayout();
        status->setSpacing(6);
        m_statusIcon = new QLabel(this);
        m_statusIcon->setFixedSize(fontPx, fontPx);
        m_statusSpinner = new BusyCircle(fontPx, theme::kAccent, this);
        m_status = new CustomText(QString(), fontPx * 0.9, this, theme::kDarkGrey, QFont::DemiBold);
        m_status->setObjectName(name + QStringLiteral("Status"));
        status->addWidget(m_statusIcon);
        status->addWidget(m_statusSpinner);
        status->addWidget(m_status, 1);
        texts->addWidget(titleLabel);
        texts->addWidget(m_description);
        texts->addLayout(status);
        row->addLayout(texts, 1);

        m_button = new CustomOutlinedButton(QStringLiteral("Sync"), QSize(fontPx * 5, fontPx * 2 + 8), 8, this);
        m_button->setObjectName(name + QStringLiteral("Button"));
        // A child of the button and in no layout, so redraw has to centre it by hand. It also
        // disappears with the button when that is hidden.
        m_buttonSpinner = new BusyCircle(fontPx, theme::kAccent, m_button);
        m_buttonSpinner->hide();
        row->addWidget(m_button, 0, Qt::AlignVCenter);
        // The lambda holds a QPointer, which turns null if the controller is destroyed, instead of
        // a plain pointer that would dangle.
        QPointer<OfflineSyncingController> guarded(&controller);
        connect(m_button, &QPushButton::clicked, &controller, [guarded, kind] {
            if (guarded) {
                guarded->sync(kind, true);
            }
        });
        connect(&controller, &OfflineSyncingController::stateChanged, this, &SyncCard::redraw);
        // The signal tells only of later changes, so the state at construction is drawn here.
        redraw();
    }

    QString statusText() const { return m_status->text(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        elide();
    }

private:
    // Works from the stored full text each time, so a card that grows wider gets back the words it
    // lost when narrow. The floor of 20 px covers a label that has not been given a real width
    // yet, and the tooltip shows the whole description in either case.
    void elide() {
        const int width = qMax(20, m_description->width());
        m_description->setText(m_description->fontMetrics().elidedText(m_descriptionText, Qt::ElideRight, width));
        m_description->setToolTip(m_descriptionText);
    }

    // The order of the branches is the rule for which status wins: running, then failed, then an
    // unreadable catalogue, then synced, then ready. A kind with data stored from an earlier sync
    // whose latest attempt failed therefore shows "Sync failed", not "Synced".
    void redraw() {
        const bool syncing = m_controller.isSyncing(m_kind);
        const bool synced = m_controller.isSynced(m_kind);
        const int iconPx = m_statusIcon->width();
        QString text;
        QColor colour = theme::kDarkGrey;
        if (syncing) {
            text = QStringLiteral("Syncing...");
            // The page number stays out of the text until it is above zero. With page 3 and 200
            // products received the line reads "Syncing... page 3 (200 products)".
            if (m_kind == Kind::Products && m_controller.productsPage() > 0) {
                text += QStringLiteral(" page %1 (%2 products)")
                            .arg(m_controller.productsPage())
                            .arg(m_controller.productsReceived());
            }
            colour = theme::kAccent;
        } else if (m_controller.hasFailed(m_kind)) {
            // Whatever is stored from before, the latest attempt did not get through.
            text = QStringLiteral("Sync failed");
            colour = theme::kError;
            m_statusIcon->setPixmap(drawnIcon::sync(theme::kError, iconPx).pixmap(iconPx, iconPx));
        } else if (m_kind == Kind::Products && !m_controller.catalogueProblem().isEmpty()) {
            // Stored but not loadable: the counter cannot sell from it.
            text = QStringLiteral("Sync again: the stored catalogue cannot be read");
            colour = theme::kError;
            m_statusIcon->setPixmap(drawnIcon::sync(theme::kError, iconPx).pixmap(iconPx, iconPx));
        } else if (synced) {
            text = QStringLiteral("Synced");
            colour = theme::kSuccess;
            m_statusIcon->setPixmap(drawnIcon::check(theme::kSuccess, iconPx).pixmap(iconPx, iconPx));
        } else {
            text = QStringLiteral("Ready to sync");
            m_statusIcon->setPixmap(drawnIcon::sync(theme::kDarkGrey, iconPx).pixmap(iconPx, iconPx));
        }
        // Icon and spinner take turns in the same spot. The syncing branch sets no pixmap because
        // the icon is hidden then, and each other branch sets a new one before it shows again.
        m_statusIcon->setVisible(!syncing);
        m_statusSpinner->setVisible(syncing);
        m_status->setText(text);
        // The reason stays available on the products card even when a higher branch, such as a
        // failed sync, has taken over the status text. For other kinds the tooltip is cleared.
        m_status->setToolTip(m_kind == Kind::Products ? m_controller.catalogueProblem() : QString());
        QPalette p = m_status->palette();
        p.setColor(QPalette::WindowText, colour);
        m_status->setPalette(p);

        // During a run of all kinds the cards offer no button of their own. In a single sync the
        // button stays in place but is disabled, so a second click cannot start the same kind
        // again.
        m_button->setVisible(!m_controller.isSyncingAll());
        m_button->setEnabled(!syncing);
        m_button->setText(syncing ? QString() : QStringLiteral("Sync"));
        // Centres the spinner over the emptied button from its current size: a 14 px circle in a
        // 70 by 36 button lands at 28, 11.
        m_buttonSpinner->move((m_button->width() - m_buttonSpinner->width()) / 2,
                              (m_button->height() - m_buttonSpinner->height()) / 2);
        m_buttonSpinner->setVisible(syncing);
    }

    OfflineSyncingController& m_controller;
    Kind m_kind;
    CustomText* m_description = nullptr;
    QString m_descriptionText;
    QLabel* m_statusIcon = nullptr;
    BusyCircle* m_statusSpinner = nullptr;
    CustomText* m_status = nullptr;
    QPushButton* m_button = nullptr;
    BusyCircle* m_buttonSpinner = nullptr;
};

OfflineSyncingView::OfflineSyncingView(ServiceRegistry& registry, QWidget* parent) : QWidget(parent) {
    // The controller must already be in the registry when the view is built, since the state is
    // read from it during construction.
    auto* controller = registry.find<OfflineSyncingController>();
    setObjectName(QStringLiteral("offlineSyncingView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    setPalette(palette);

    const Dimensions& dims = screenDimensions(registry);
    // The font size is cut to a whole number and never goes below 13: 14.8 gives 14, and 11.2
    // gives 13. The cards and buttons take their sizes from it.
    const int fontPx = qMax(13, int(dims.font14()));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header bar.
    const ScreenHeaderBar bar = makeScreenHeaderBar(this, registry, QStringLiteral("syncHeader"), {12, 10, 20, 10});
    QFrame* header = bar.frame;
    QHBoxLayout* headerRow = bar.row;
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new CustomText(QStringLiteral("Sync Offline Data"), fontPx * 1.4, header, Qt::white, QFont::Bold);
    title->setObjectName(QStringLiteral("syncTitle"));
    auto* subtitle = new CustomText(QStringLiteral("Keep your offline sales data up to date"), fontPx * 0.95, header,
                                    theme::kOnAccentSubtitle, QFont::Normal);
    subtitle->setObjectName(QStringLiteral("syncSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles, 1);

    auto* badge = new QFrame(header);
    badge->setObjectName(QStringLiteral("onlineBadge"));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(12, 6, 14, 6);
    badgeRow->setSpacing(8);
    auto* dot = new QLabel(badge);
    dot->setObjectName(QStringLiteral("onlineDot"));
    dot->setFixedSize(10, 10);
    auto* badgeText = new CustomText(QString(), fontPx * 0.9, badge, Qt::white, QFont::Bold);
    badgeText->setObjectName(QStringLiteral("onlineText"));
    badgeRow->addWidget(dot);
    badgeRow->addWidget(badgeText);
    headerRow->addWidget(badge, 0, Qt::AlignVCenter);
    // Only the dot's colour and the word differ between the two states; the badge's own style is
    // the same in both. The accessible name repeats the word so that the state does not depend on
    // seeing the colour.
    const auto showOnline = [badge, dot, badgeText](bool online) {
        const QColor colour = online ? theme::kOnline : theme::kOffline;
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(theme::css(colour)));
        badge->setStyleSheet(QStringLiteral("QFrame#onlineBadge { background: rgba(255,255,255,38);"
                                            " border: 1px solid rgba(255,255,255,90); border-radius: 14px; }"));
        badgeText->setText(online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
        badge->setAccessibleName(badgeText->text());
    };
    showOnline(controller->isOnline());
    // Using the badge as the context object ends the connection when the badge is destroyed, so
    // the captured labels are not touched after that.
    connect(controller, &OfflineSyncingController::onlineChanged, badge, showOnline);
    outer->addWidget(header);

    // Content, at most 1250 wide, centred, scrollable.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("syncScroll"));
    // Lets the page follow the width of the visible area; without it the page would keep its own
    // size and the stretches below could not centre the content.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    page->setPalette(palette);
    scroll->setWidget(page);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(20, 20, 20, 20);
    m_content = new QWidget(page);
    m_content->setObjectName(QStringLiteral("syncContent"));
    m_content->setMaximumWidth(1250);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Side stretches centre the content once it reaches its widest.
    pageRow->addStretch(1);
    // The weight of 1000 against 1 on each side gives the content nearly all the width until it
    // reaches 1250. Beyond that the rest is split evenly: with 1602 px inside the margins, each
    // side gets about 176.
    pageRow->addWidget(m_content, 1000, Qt::AlignTop);
    pageRow->addStretch(1);
    outer->addWidget(scroll, 1);

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // The SYNC ALL card.
    auto* allCard = whiteCard(m_content, QStringLiteral("syncAllCard"));
    auto* allRow = new QHBoxLayout(allCard);
    allRow->setContentsMargins(20, 18, 20, 18);
    allRow->setSpacing(16);
    allRow->addWidget(iconTile(drawnIcon::sync(theme::kAccent, 32), fontPx * 4, allCard));
    auto* allTexts = new QVBoxLayout();
    allTexts->addWidget(
        new CustomText(QStringLiteral("Sync All Offline Data"), fontPx * 1.3, allCard, Qt::black, QFont::Bold));
    allTexts->addWidget(new CustomText(QStringLiteral("Synchronize all required data for offline sales"), fontPx,
                                       allCard, theme::kDarkGrey, QFont::Normal));
    allRow->addLayout(allTexts, 1);
    auto* syncAll = new CustomElevatedButton(QStringLiteral("SYNC ALL"), QSize(fontPx * 10, fontPx * 3), 10, allCard);
    syncAll->setObjectName(QStringLiteral("syncAllButton"));
    syncAll->setIcon(drawnIcon::sync(Qt::white, 20));
    auto* allSpinner = new BusyCircle(fontPx + 2, Qt::white, syncAll);
    allSpinner->hide();
    allRow->addWidget(syncAll, 0, Qt::AlignVCenter);
    // The leading spaces in the busy text leave room for the spinner, which is placed by hand at x
    // = 14. The accessible name is set separately so that it does not carry those spaces.
    const auto showAll = [controller, syncAll, allSpinner] {
        const bool busy = controller->isSyncingAll();
        syncAll->setEnabled(!busy);
        syncAll->setText(busy ? QStringLiteral("      SYNCING...") : QStringLiteral("SYNC ALL"));
        syncAll->setIcon(busy ? QIcon() : drawnIcon::sync(Qt::white, 20));
        syncAll->setAccessibleName(busy ? QStringLiteral("SYNCING...") : QStringLiteral("SYNC ALL"));
        allSpinner->move(14, (syncAll->height() - allSpinner->height()) / 2);
        allSpinner->setVisible(busy);
    };
    showAll();
    connect(controller, &OfflineSyncingController::stateChanged, syncAll, showAll);
    QPointer<OfflineSyncingController> guarded(controller);
    connect(syncAll, &QPushButton::clicked, controller, [guarded] {
        if (guarded) {
            spawn(guarded->getAll(), &lcUi);
        }
    });
    // Leaving drops a sync half-way (what has arrived is not stored): it is waited for.
    leaveOnEscape(*this, registry, [guarded] {
        // Asks isBusy rather than isSyncingAll, so a sync started from a single card holds the
        // screen open too.
        return guarded && guarded->isBusy()
                   ? QStringLiteral("The sync is still running. Leave this screen when it has finished.")
                   : QString();
    });
    column->addWidget(allCard);

    // The six cards.
    struct CardText {
        Kind kind;
        const char* title;
        const char* description;
        const char* name;
    };
    // The order here is the order on screen, left to right and then down. The strings are read as
    // Latin-1, so other characters would need a different conversion below.
    static const CardText cards[] = {
        {Kind::Permissions, "Permissions", "User permissions and access settings", "permissionsCard"},
        {Kind::Ledgers, "Ledgers", "Customer and ledger information", "ledgersCard"},
        {Kind::Products, "Products", "Products and item information", "productsCard"},
        {Kind::PaymentMethods, "Payment Methods", "Available payment methods", "paymentMethodsCard"},
        {Kind::Company, "Company Details", "Company and configuration details", "companyCard"},
        {Kind::InvoiceNumber, "Invoice Number", "Next available invoice number", "invoiceNumberCard"},
    };
    auto* gridHolder = new QWidget(m_content);
    m_grid = new QGridLayout(gridHolder);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(16);
    m_grid->setAlignment(Qt::AlignTop);
    // The holder keeps to the height of its cards, and the stretch added after it takes up the
    // space left at the bottom.
    gridHolder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    for (const CardText& card : cards) {
        m_cards.push_back(new SyncCard(*controller, card.kind, QString::fromLatin1(card.title),
                                       QString::fromLatin1(card.description), QString::fromLatin1(card.name), fontPx,
                                       gridHolder));
    }
    column->addWidget(gridHolder, 0, Qt::AlignTop);
    column->addStretch(1);
    // Until this runs the cards are children of the holder but sit in no grid cell.
    arrangeCards();
}

void OfflineSyncingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeCards();
}

// Works from the view's own width, less the page's 20 px margin on each side, so it does not
// depend on the inner layouts having run. A view 1100 wide leaves 1060 and gets three columns,
// 1000 leaves 960 and gets two, and 600 leaves 560 and gets one.
void OfflineSyncingView::arrangeCards() {
    const int width = qMin(1250, qMax(0, this->width() - 40));
    const int columns = width >= 1050 ? 3 : width >= 700 ? 2 : 1;
    // Most steps of a resize leave the count as it was, and the grid is then not touched.
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    // Empties the old cells before the cards get new ones. removeWidget does not delete a card or
    // change its parent, and it does nothing for a card not yet in the grid.
    for (SyncCard* card : m_cards) {
        m_grid->removeWidget(card);
    }
    for (int i = 0; i < int(m_cards.size()); ++i) {
        // Fills row by row: card 4, counting from 0, goes to row 1, column 1 with three columns,
        // and to row 2, column 0 with two.
        m_grid->addWidget(m_cards[size_t(i)], i / columns, i % columns);
    }
    // Goes over all three possible columns, not just those in use, because the grid remembers
    // stretches. Without the reset to 0, a column emptied by going from three to two would still
    // claim a share of the width.
    for (int c = 0; c < 3; ++c) {
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
}

} // namespace kalvory

#include "OfflineSyncingView.moc"
