/*
 * Shows the seed phrase once the owner has been checked. showSeedQr runs the steps in order: the
 * check, the read from the secure store, then the sheet; a context that goes away during either of
 * the first two waits ends it. The sheet keeps its own copy of the words and joins them with
 * single spaces, so the QR code, the visible text and the copied text are the same string.
 */
#include "app/ui/settings/seed_phrase_sheet.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/qr_code.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/seed_clipboard.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_style.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Keeps a label's face monospace: its role font replaces the face
// whenever the text scale changes.
class MonospaceFace : public QObject {
public:
    // The label is the parent, so the filter goes when the label does and nobody needs to hold it.
    // The first apply is needed because the filter sees only later font changes.
    MonospaceFace(QLabel *label, const QString &family)
        : QObject(label), m_family(family)
    {
        label->installEventFilter(this);
        apply(label);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            apply(static_cast<QWidget *>(watched));
        // Returning false lets the label handle the event too, so it still lays itself out for the
        // new font.
        return false;
    }

private:
    void apply(QWidget *widget) const
    {
        // setFont sends another FontChange, which comes back through the filter. This test ends
        // that round: on the second pass the families already match.
        if (widget->font().families() == QStringList{m_family})
            return;
        // Starting from the current font keeps the size and weight that the role font set.
        QFont mono = widget->font();
        mono.setFamilies({m_family});
        mono.setStyleHint(QFont::Monospace);
        widget->setFont(mono);
    }

    QString m_family;
};

} // namespace

SeedPhraseSheet::SeedPhraseSheet(QStringList words, QWidget *parent)
    : QWidget(parent), m_words(std::move(words))
{
    setObjectName(QStringLiteral("seedPhraseSheet"));
    const facetkit::SeedPhraseSheetStyle &style = facetkit::st::seedPhraseSheet();
    const AppLocalizations &l10n = AppLocalizations::of(this);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style.gap);

    auto *header = new facetkit::SheetTitleBar(l10n.seedPhrase());
    header->confirmButton()->hide();
    layout->addWidget(header);

    // A copy of the style, so the side and margin set here do not reach other QR codes.
    facetkit::QrCodeStyle qr = facetkit::st::qrCode();
    qr.side = style.qrSide;
    qr.margin = style.qrMargin;
    // Low error correction needs fewer modules for the same text, so each one is larger at a fixed
    // side and easier to scan.
    m_qr = new facetkit::QrCodeView(phrase(), facetkit::QrErrorLevel::low, nullptr, qr);
    m_qr->setObjectName(QStringLiteral("seedQr"));
    layout->addWidget(m_qr, 0, Qt::AlignHCenter);

    m_wordsLabel = facetkit::sheetLabel(phrase(), style.wordsRole, -1, style.wordsColor);
    m_wordsLabel->setObjectName(QStringLiteral("seedWords"));
    m_wordsLabel->setAlignment(Qt::AlignCenter);
    m_wordsLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_wordsLabel->setContextMenuPolicy(Qt::NoContextMenu);
    new MonospaceFace(m_wordsLabel, style.wordsFamily);
    layout->addWidget(m_wordsLabel);

    QLabel *warning = facetkit::sheetLabel(l10n.seedQrWarning(), style.warningRole, -1, style.warningColor);
    warning->setAlignment(Qt::AlignCenter);
    layout->addWidget(warning);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(style.buttonGap);
    auto *print = new facetkit::SecondaryButton(l10n.printSeedAction());
    print->setObjectName(QStringLiteral("seedPrint"));
    print->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("print"), style.buttonIcon,
                                              platform::ui::ColorRole::onSurface)));
    print->setAsyncAction([this]() -> QCoro::Task<void> {
        co_await settingsCalls().printSeedPhrase(this, m_words);
    });
    auto *copy = new facetkit::PrimaryButton(l10n.copy());
    copy->setObjectName(QStringLiteral("seedCopy"));
    copy->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("content_copy"), style.buttonIcon,
                                             facetkit::kitColor(facetkit::KitColor::onAccent))));
    // The phrase is copied before the sheet closes, since it is read from this sheet. Print, by
    // contrast, leaves the sheet open.
    copy->setAction([this] {
        copySeedToClipboard(this, phrase());
        facetkit::closeSheet(this);
    });
    buttons->addWidget(print, 1);
    buttons->addWidget(copy, 1);
    layout->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new facetkit::AppBottomSheetBody(column));
}

QCoro::Task<void> showSeedQr(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    auto checking = settingsCalls().confirmOwner(context, AppLocalizations::of(context).showSeedPhrase());
    if (!co_await std::move(checking) || !context)
        co_return;
    QStringList words;
    try {
        words = co_await SecureStore::instance().loadMnemonic();
    } catch (...) {
        platform::log(QStringLiteral("Settings"),
                      QStringLiteral("seed phrase failed: ") + platform::describe(std::current_exception()));
        co_return;
    }
    if (!context)
        co_return;
    // The builder holds its own copy of the words, so it does not depend on this function's local
    // list.
    auto showing = facetkit::showAppBottomSheet<bool>(
        context, [words](QWidget *) -> QWidget * { return new SeedPhraseSheet(words); });
    co_await std::move(showing);
}

} // namespace corvane
