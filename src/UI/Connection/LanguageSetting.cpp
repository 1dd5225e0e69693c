/*
 * Builds a labelled drop-down whose entries carry their UiLanguage::Choice as an int in the item
 * data, so the stored setting and the entries are matched by value, not by position.
 */
#include "UI/Connection/LanguageSetting.h"

#include "UI/Toolkit/UiLanguage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

LanguageSetting::LanguageSetting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("languageSetting"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(tr("界面语言"), this);
    label->setStyleSheet(QStringLiteral("color:white;font-size:14px;"));
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("languageChoice"));
    // The languages are named in their own words, so that either reader finds theirs.
    m_choice->addItem(tr("跟随系统"), QVariant::fromValue(int(UiLanguage::Choice::System)));
    m_choice->addItem(QStringLiteral("中文"),
                      QVariant::fromValue(int(UiLanguage::Choice::Chinese)));
    m_choice->addItem(QStringLiteral("English"),
                      QVariant::fromValue(int(UiLanguage::Choice::English)));
    // Being looked up by data, the entries can be reordered freely; a stored value without an
    // entry would give -1 and leave the box blank.
    m_choice->setCurrentIndex(m_choice->findData(int(UiLanguage::stored())));
    label->setBuddy(m_choice);
    row->addWidget(label);
    row->addWidget(m_choice, 1);
    layout->addLayout(row);
    m_note = new QLabel(tr("重新启动后生效"), this);
    m_note->setProperty("role", QStringLiteral("muted"));
    m_note->setVisible(false);
    layout->addWidget(m_note);
    // activated fires only on a user's pick, so preselecting the stored entry above writes nothing
    // back.
    connect(m_choice, &QComboBox::activated, this, &LanguageSetting::chosen);
}

void LanguageSetting::chosen(int index)
{
    UiLanguage::store(UiLanguage::Choice(m_choice->itemData(index).toInt()));
    // Compared after the store, so the new choice counts: picking another language shows the note,
    // and returning to the running one hides it.
    m_note->setVisible(UiLanguage::effective() != UiLanguage::running());
}
