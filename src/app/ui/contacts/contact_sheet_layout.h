#pragma once

// The one address card of the program: a header with the name over a QR
// code of the address text, the address, its verification digits and a row
// of actions. The contact card, the preview of a new address and the
// user's own profile card all show it.

#include "app/ui/contacts/contacts_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace facetkit {
class QrCodeView;
class SettingsListRow;
} // namespace facetkit

namespace corvane {

class PeerAvatar;

// The QR code, the address row (a tap copies the whole share text), the
// verification digits (a tap explains them) and the actions. The own card's
// code uses error correction Q and carries the "Me" badge over its
// bottom-right corner; every other card's uses L.
class AddressCardBody : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString qrText;     // encoded in the QR code
        QString shareText;  // copied by a tap on the address
        QString address;    // the Bech32 address
        bool isOwn = false;
        QWidget *actions = nullptr; // taken over; none leaves the row out
    };

    explicit AddressCardBody(Fields fields, QWidget *parent = nullptr,
                             const facetkit::ContactCardStyle &style = facetkit::st::contactCard());

    const Fields &fields() const { return m_fields; }
    facetkit::QrCodeView *qrView() const { return m_qr; }
    QWidget *badge() const { return m_badge; } // null on another's card
    facetkit::SettingsListRow *addressRow() const { return m_addressRow; }
    facetkit::SettingsListRow *digitsRow() const { return m_digitsRow; }
    // The 25 digits in groups of five; empty for an address that does not
    // decode.
    QString digits() const { return m_digits; }

private:
    Fields m_fields;
    QString m_digits;
    facetkit::QrCodeView *m_qr = nullptr;
    QWidget *m_badge = nullptr;
    facetkit::SettingsListRow *m_addressRow = nullptr;
    facetkit::SettingsListRow *m_digitsRow = nullptr;
};

// A whole address card in the kit's sheet body: the header bar (a close
// button when asked, the stored picture of the address and the title, an
// optional trailing button), a gap and the AddressCardBody.
class ContactSheetLayout : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;      // the name in the header, plain text
        QString qrText;
        QString shareText;
        QString address;
        bool showClose = true;
        bool isOwn = false;
        QWidget *trailing = nullptr; // taken over; shown at the header's end
        QWidget *actions = nullptr;  // taken over
    };

    explicit ContactSheetLayout(Fields fields, QWidget *parent = nullptr,
                                const facetkit::ContactCardStyle &style = facetkit::st::contactCard());

    QString title() const { return m_title; }
    // Replaces the header's title (after a rename).
    void setTitle(const QString &title);
    // Replaces the header's trailing button; the old one is deleted.
    void setTrailing(QWidget *trailing);
    AddressCardBody *body() const { return m_body; }
    QAbstractButton *closeButton() const { return m_close; }
    QWidget *trailing() const { return m_trailing; }
    QWidget *titleView() const { return m_titleView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildTitle();

    facetkit::ContactCardStyle m_style;
    QString m_title;
    qreal m_titleScale = 0;
    QWidget *m_endSlot = nullptr;
    QPointer<QWidget> m_trailing;
    QWidget *m_titleView = nullptr;
    QAbstractButton *m_close = nullptr;
    AddressCardBody *m_body = nullptr;
};

// The round icon button of the card's header (close, the favourite star):
// the icon in a colour of the style on the highest surface container.
class CardRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    CardRoundButton(const QString &icon, const QColor &iconColor, const QString &tooltip,
                    QWidget *parent = nullptr, const facetkit::ContactCardStyle &style = facetkit::st::contactCard());

    QString iconName() const { return m_icon; }
    void setIcon(const QString &icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_icon;
    QColor m_iconColor;
    facetkit::ContactCardStyle m_style;
};

} // namespace corvane
