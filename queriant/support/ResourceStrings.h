// SPDX-License-Identifier: MIT
// The fixed user-visible texts of the client: each a translation key with its English default.
#pragma once

#include <QString>

// A translation key paired with its English default, both plain C strings, so each entry can be a
// constexpr constant with no QString built until LoadResString is called.
struct TResourceString {
    // The name the text is looked up under; it must stay stable across language files, because
    // changing it drops every existing translation of that text.
    const char *Key;
    // Used whenever no translation is found; it may hold printf-style placeholders (%s, %d) and an
    // & before a mnemonic letter.
    const char *Default;
};

// The text in the user's language (the default when the language file has none).
QString LoadResString(const TResourceString &res);

// Caption of an answer button whose value is a message-box result number 1..7 ("Btn1".."Btn7");
// an empty string for any other number.
QString StandardButtonCaption(int value);

namespace Res {

// Application and job flow
inline constexpr TResourceString AppTitle{"AppTitle", "Print job question"};
// Caption for message boxes about the job, kept apart from AppTitle so the two can be translated
// separately.
inline constexpr TResourceString MsgboxTitle{"MsgboxTitle", "Message about your print job"};
inline constexpr TResourceString SAccountDisabled{
    "SAccountDisabled", "Your account has been disabled. Please see your systems administrator"};
// Shown in place of a value that is absent.
inline constexpr TResourceString NONEVALUE{"NONEVALUE", "<none>"};
inline constexpr TResourceString SPrintChargeInfoTitle{"SPrintChargeInfoTitle",
                                                       "Print Charge Information"};
// The one %s is filled in with what the job is charged to; the second sentence only makes sense
// where the text is shown on something clickable.
inline constexpr TResourceString SPrintChargeInfoMsg{
    "SPrintChargeInfoMsg",
    "This print job is charged to %s. Click here if you want to change this."};

// Dialog frame and buttons
inline constexpr TResourceString SPopupTitle{"SPopupTitle", "Print Job Details"};
// Used instead of SPopupTitle when the dialog is about a guest card.
inline constexpr TResourceString SPopupTitleGuest{"SPopupTitleGuest", "Guest Card Details"};
// The & marks the following letter as the keyboard mnemonic and is not drawn, so the caption reads
// Next with N underlined.
inline constexpr TResourceString SBtn_Next{"SBtn_Next", "&Next"};
// Same caption as Btn1 below, but under its own key, so the two can be translated differently.
inline constexpr TResourceString SBtn_OK{"SBtn_OK", "&OK"};
// The mnemonic here is t, the fourth letter, not the first.
inline constexpr TResourceString SBtn_Print{"SBtn_Print", "Prin&t"};

// Validation and data-type messages
inline constexpr TResourceString SValidation_Mandatory{"SValidation_Mandatory",
                                                       "You are required to provide an answer."};
// Shown when the two entries of a confirm edit, the second labelled with SConfirmEditHint, do not
// match.
inline constexpr TResourceString SValidation_Confirm{
    "SValidation_Confirm", "Answers differ. Please type the same answer twice for confirmation."};
// The label inside a confirm edit, which asks for the answer a second time.
inline constexpr TResourceString SConfirmEditHint{"SConfirmEditHint", "Type it again"};
// The %d needs an integer argument, unlike the %s texts that take their value already formatted as
// text.
inline constexpr TResourceString SValidation_MinLength{"SValidation_MinLength",
                                                       "Value must contain at least %d decimals"};
// The %s takes the bound as text, so the caller decides how the number is formatted.
inline constexpr TResourceString SValidation_Minimum{"SValidation_Minimum",
                                                     "Value must be at least %s"};
// Counterpart of SValidation_Minimum, with the same single %s.
inline constexpr TResourceString SValidation_Maximum{"SValidation_Maximum",
                                                     "Value cannot be more than %s"};
// Reported when the typed text is a number but not a whole one.
inline constexpr TResourceString SValidation_NotInteger{"SValidation_NotInteger",
                                                        "Value is not a whole number"};
// Reported when the typed text cannot be read as a number at all.
inline constexpr TResourceString SValidation_NotANumber{"SValidation_NotANumber",
                                                        "Value is not a number"};
// Aimed at whoever set up the questions rather than at the person answering, since it names
// internal datatype names.
inline constexpr TResourceString SValidation_NotList{
    "SValidation_NotList", "Question datatype must be a dtList or dtSQLList type"};
// Each Ex_ text below has the same form and names the one datatype its check accepts.
inline constexpr TResourceString Ex_DataTypeMustBeInteger{
    "Ex_DataTypeMustBeInteger", "Question datatype must be a dtInteger type"};
inline constexpr TResourceString Ex_DataTypeMustBeString{
    "Ex_DataTypeMustBeString", "Question datatype must be a dtString type"};
inline constexpr TResourceString Ex_DataTypeMustBeMoney{"Ex_DataTypeMustBeMoney",
                                                        "Question datatype must be a dtMoney type"};
inline constexpr TResourceString Ex_DataTypeMustBePhone{
    "Ex_DataTypeMustBePhone", "Question datatype must be a dtPhoneNumber type"};
inline constexpr TResourceString Ex_DataTypeMustBeButton{
    "Ex_DataTypeMustBeButton", "Question datatype must be a dtButton type"};
inline constexpr TResourceString Ex_DataTypeMustBeCombo{"Ex_DataTypeMustBeCombo",
                                                        "Question datatype must be a dtCombo type"};
// Last of the Ex_ datatype texts; the dtFloat text is kept untranslated in SNotFloatDataType at
// the end of this file.
inline constexpr TResourceString Ex_DataTypeMustBeRadio{"Ex_DataTypeMustBeRadio",
                                                        "Question datatype must be a dtRadio type"};

// Cost center and shortcuts
inline constexpr TResourceString SCostCenterQuestionPrompt{"SCostCenterQuestionPrompt",
                                                           "Type the %s codes"};
// The single %s is filled in by the caller, as in the other cost center headers below.
inline constexpr TResourceString SHistoryGridHeader{"SHistoryGridHeader",
                                                    "Most recent %s selections"};
inline constexpr TResourceString SEmptyHistoryGridHeader{"SEmptyHistoryGridHeader",
                                                         "There are no %s combinations"};
// Shown after a search that found nothing; it asks the user to search again.
inline constexpr TResourceString SEmptySearchGridHeader{"SEmptySearchGridHeader",
                                                        "No matching %s found. Try again."};
inline constexpr TResourceString SAllCategoriesHeader{"SAllCategoriesHeader", "All %s entries"};
// Two %s placeholders, filled in the order they appear: the first before "entries", the second
// after the colon.
inline constexpr TResourceString SMatchingCategoriesHeader{"SMatchingCategoriesHeader",
                                                           "%s entries matching: %s"};
// Short link caption with no & mnemonic, like SOtherLinkCaption.
inline constexpr TResourceString SHistoryLinkCaption{"SHistoryLinkCaption", "History"};
inline constexpr TResourceString SOtherLinkCaption{"SOtherLinkCaption", "Other"};
// The %s names the part whose answer is still blank.
inline constexpr TResourceString SIncompleteAnswer{
    "SIncompleteAnswer", "Cost Center question is not fully answered. Answer for %s is blank"};
// Worded as a yes/no question rather than a report.
inline constexpr TResourceString SChargeToOwnAccount{
    "SChargeToOwnAccount",
    "There is no Cost Center selected. Do you want to charge this job to your own account?"};
inline constexpr TResourceString SAcceptDMSValuePrompt{"SAcceptDMSValuePrompt",
                                                       "Do you accept this DMS cost center value?"};
// The %s takes the value that could not be found.
inline constexpr TResourceString SDMSNotFoundInZorvant{"SDMSNotFoundInZorvant",
                                                       "%s is not found in Zorvant system"};
inline constexpr TResourceString SSelectionText{"SSelectionText", "Selection"};
// Three %s placeholders, filled strictly in the order they appear.
inline constexpr TResourceString SShortcutInvalid{
    "SShortcutInvalid", "%s is incorrect. The Cost Center %s for %s is not available."};
// The escaped quotes put the shortcut's name inside quotation marks.
inline constexpr TResourceString SShortcutIncomplete{"SShortcutIncomplete",
                                                     "Shortcut \"%s\" is incomplete."};
// Prefix for the name given to a newly made shortcut.
inline constexpr TResourceString SDefaultShortcutPrefix{"SDefaultShortcutPrefix", "New Shortcut"};
inline constexpr TResourceString SDuplicateShortCutNames{
    "SDuplicateShortCutNames", "Duplicate Shortcut Names are not allowed"};
// Confirmation shown after the shortcuts have been stored.
inline constexpr TResourceString SSortcutsSaved{"SSortcutsSaved", "Shortcuts saved"};

// Answer buttons: message-box result numbers 1..7
inline constexpr TResourceString Btn1{"Btn1", "&OK"};
// As for Btn1, the number in the key equals the message-box result number it captions.
inline constexpr TResourceString Btn2{"Btn2", "&Cancel"};
inline constexpr TResourceString Btn3{"Btn3", "&Abort"};
inline constexpr TResourceString Btn4{"Btn4", "&Retry"};
// Each of Btn1..Btn7 starts with a different mnemonic letter, so keys never clash when several
// buttons appear together.
inline constexpr TResourceString Btn5{"Btn5", "&Ignore"};
inline constexpr TResourceString Btn6{"Btn6", "&Yes"};
// Last of the seven; StandardButtonCaption gives an empty string for any number past it.
inline constexpr TResourceString Btn7{"Btn7", "&No"};

// Error screen and screen readers
inline constexpr TResourceString SErrorScreenAdvice{
    "SErrorScreenAdvice", "Your print job was not released. Print it again; if this keeps "
                          "happening, contact your administrator."};
// The advice instead when the job's details cannot be read, and in the test run.
inline constexpr TResourceString SJobSectionGoneAdvice{
    "SJobSectionGoneAdvice", "The details of your print job could not be found. Print it "
                             "again; if this keeps happening, contact your administrator."};
// Says no job is held back, which is only true in a test run.
inline constexpr TResourceString STestRunErrorAdvice{
    "STestRunErrorAdvice", "This is a test run: no print job is held back."};
// Spoken by screen readers to mark a question that must be answered.
inline constexpr TResourceString SAccessibleRequired{"SAccessibleRequired", "Required"};
// What the buttons do, told to screen readers after their names.
inline constexpr TResourceString SAccessibleNextBtn{"SAccessibleNextBtn",
                                                    "Goes on to the next question"};
// The description of the finish button, where SAccessibleNextBtn describes the next button.
inline constexpr TResourceString SAccessibleFinishBtn{"SAccessibleFinishBtn", "Sends your answers"};
inline constexpr TResourceString SAccessiblePrevBtn{"SAccessiblePrevBtn",
                                                    "Goes back to the previous question"};
inline constexpr TResourceString SAccessibleCancelBtn{"SAccessibleCancelBtn",
                                                      "Cancels the job without answering"};
// Describes the button that sends the answers given last time in place of new ones.
inline constexpr TResourceString SAccessibleLastAnswersBtn{"SAccessibleLastAnswersBtn",
                                                           "Sends the answers you gave last time"};
inline constexpr TResourceString SAccessibleSearchBtn{"SAccessibleSearchBtn",
                                                      "Looks up the codes typed so far"};
// The %s is filled in by the caller, as in the cost center texts above.
inline constexpr TResourceString SAccessibleShortcutList{"SAccessibleShortcutList",
                                                         "Your saved %s combinations"};

// While the client waits for the popup server with no dialog on screen
inline constexpr TResourceString SContactingServer{
    "SContactingServer", "Contacting the print server %s. Please wait..."};

// The notification of a popup that could not come to the front
inline constexpr TResourceString SJobWaitingTitle{"SJobWaitingTitle",
                                                  "A print job needs your answers"};
// Caption of the notification's action; it has no & mnemonic.
inline constexpr TResourceString SJobWaitingAction{"SJobWaitingAction", "Answer"};

} // namespace Res

// Texts that are never translated.
inline constexpr const char *SNotFloatDataType = "Question datatype must be a dtFloat type";
// Unlike the entries in Res, these have no key, so they are always shown in English whatever the
// user's language.
inline constexpr const char *SArabicNotDisplayable = "Unable to display Arabic language";
