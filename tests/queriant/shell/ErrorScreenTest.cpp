// SPDX-License-Identifier: MIT
// The error screen in the language of the locale the test runs under (ctest runs it in English,
// German and Arabic, with the shipped language file beside the test): titled as the dialogs
// are, and read right to left on an Arabic system, as the dialogs are.
#include "AlignLabel.h"
#include "InkSpan.h"
#include "MainFrm.h"
#include "Questions.h"
#include "SimpleTranslator.h"
#include "TestSupport.h"
#include "ZvNamedEvent.h"

#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The leftmost and rightmost column of the label's text in the window's coordinates.
std::pair<int, int> textSpan(TAlignLabel *label) {
    const zvtest::InkColumns ink = zvtest::InkSpan(label->grab().toImage());
    return {label->x() + ink.left, ink.right < 0 ? -1 : label->x() + ink.right};
}

} // namespace

TEST(ErrorScreen, TitledAsTheDialogsAndReadInTheirDirection) {
    zvtest::Sandbox sandbox;
    zvtest::ScopedEnv trigger{"ZORVANT_UPDATE_TRIGGER",
                              sandbox.uniqueName(QStringLiteral("trigger")).toUtf8()};
    const int language = UserLanguage();
    const char *title = language == zv::LANG_GERMAN   ? "Angaben zum Druckauftrag"
                        : language == zv::LANG_ARABIC ? "تفاصيل مهمة الطباعة"
                                                      : "Print Job Details";
    const char *ok = language == zv::LANG_ARABIC ? "&موافق" : "&OK";
    // As the process entry decides for an Arabic system.
    SetRightToLeftLayout(language == zv::LANG_ARABIC);
    {
        TMainForm screen({QStringLiteral("queriant")}); // a test run; its job is never started
        screen.HandleException(zv::ZvError(QStringLiteral("Failed to connect")));
        EXPECT_EQ(screen.TitleText(), QString::fromUtf8(title));
        EXPECT_EQ(screen.windowTitle(), QString::fromUtf8(title));
        EXPECT_EQ(screen.Button1->text(), QString::fromUtf8(ok));

        const int width = screen.width();
        const auto [titleLeft, titleRight] = textSpan(screen.TitleLbl);
        for (TAlignLabel *text : {screen.ErrorLbl, screen.AdviceLbl}) {
            const auto [left, right] = textSpan(text);
            ASSERT_GE(right, 0) << text->objectName().toStdString();
            // Each text starts at the edge the title starts at, 24 pixels in.
            if (RightToLeftLayout()) {
                EXPECT_GE(right, width - 24 - 8) << text->objectName().toStdString();
                EXPECT_GT(titleRight, width / 2);
            } else {
                EXPECT_LE(left, 24 + 8) << text->objectName().toStdString();
                EXPECT_LT(titleLeft, width / 2);
            }
        }
        // OK at the end of the reading direction.
        EXPECT_EQ(screen.Button1->geometry().center().x() < width / 2, RightToLeftLayout());
    }
    SetRightToLeftLayout(false);
    zv::ZvNamedEvent::unlink(UpdateTriggerEventName());
}
