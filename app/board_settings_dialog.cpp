/*
 * Lays the dialog out top to bottom: a red note, a form with the address and name fields filled
 * from the given choices, the auto-send box, a fixed text naming keyFile, and OK and Cancel. The
 * note is shown only when noteText is non-empty. OK and Cancel map to accept and reject. choices()
 * reads the three fields back exactly as they stand, with no checking here.
 */
#include "board_settings_dialog.h"

#include "look.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BoardSettingsDialog::BoardSettingsDialog(const BoardChoices& values, const QString& noteText, const QString& keyFile,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(Caption);
    setFont(textFont());
    auto* layout = new QVBoxLayout(this);

    note = new QLabel(noteText, this);
    note->setObjectName(QStringLiteral("note"));
    // Plain text, so the note is shown exactly as given and never read as markup.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    setTextColour(*note, QColor(160, 0, 0));
    note->setVisible(!noteText.isEmpty());
    layout->addWidget(note);

    auto* form = new QFormLayout;
    address = new QLineEdit(values.address, this);
    address->setObjectName(QStringLiteral("address"));
    address->setPlaceholderText(QStringLiteral("例: http://127.0.0.1:8270（空欄: 使わない）"));
    address->setMinimumWidth(320);
    name = new QLineEdit(values.name, this);
    name->setObjectName(QStringLiteral("name"));
    // Input stops at 32 characters, the same limit the placeholder states.
    name->setMaxLength(32);
    name->setPlaceholderText(QStringLiteral("ランキングに出る名前（32文字まで）"));
    auto* addressLabel = new QLabel(QStringLiteral("アドレス(&A):"), this);
    // The buddies let the &A and &N mnemonics in the labels move focus to their fields.
    addressLabel->setBuddy(address);
    auto* nameLabel = new QLabel(QStringLiteral("名前(&N):"), this);
    nameLabel->setBuddy(name);
    form->addRow(addressLabel, address);
    form->addRow(nameLabel, name);
    layout->addLayout(form);

    autoSend = new QCheckBox(QStringLiteral("新しいベストを自動で送る(&S)"), this);
    autoSend->setObjectName(QStringLiteral("autoSend"));
    autoSend->setChecked(values.autoSend);
    layout->addWidget(autoSend);

    // keyFile is only named in this text; the dialog never opens or writes it.
    auto* about = new QLabel(
        QStringLiteral("ランキングに送るのは、ベストランの記録（動き、時刻、タイム）と名前、自作コースならその絵です。"
                       "自作コースの記録はファイルの場所を除き、ファイル名だけにして送ります。\n"
                       "最初に送るときに名前を登録し、ランキングから受け取った鍵を %1 に保存します"
                       "（あなただけが読めるファイルで、Vexil.ini には書きません）。")
            .arg(keyFile),
        this);
    about->setObjectName(QStringLiteral("about"));
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    about->setFont(noticeFont());
    layout->addWidget(about);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The field to change first: the name after a name refused, else the address.
    (values.address.isEmpty() || noteText.isEmpty() ? address : name)->setFocus();
}

BoardChoices BoardSettingsDialog::choices() const
{
    // Read at call time, so it gives what the fields hold now, whether or not OK was pressed.
    return {address->text(), name->text(), autoSend->isChecked()};
}
