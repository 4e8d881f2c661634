#include "app/app_entry.h"

#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace corvane {

void runApplication(QMainWindow &window, const QStringList &arguments)
{
    Q_UNUSED(arguments);
    // Until the start-up gate exists the window shows who it is.
    auto *root = new QWidget(&window);
    root->setObjectName(QStringLiteral("applicationRoot"));
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(QStringLiteral("Corvane"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.4);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto *subtitle = new QLabel(QStringLiteral("End-to-end encrypted messages and files over any channel"), root);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch(1);
    window.setCentralWidget(root);
}

} // namespace corvane
