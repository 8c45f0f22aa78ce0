// SPDX-License-Identifier: MIT
// Texts and look of the error screen: every failure's message on a line of its own, the
// explanation shown when question text is Arabic and this system cannot show it, and the
// screen read right to left as the dialogs are.
#pragma once

#include "DrawAlignedText.h"

#include <QRect>
#include <QString>

#include <exception>
#include <optional>

// Title of the error screen: the dialogs' title, in the user's language.
QString ErrorScreenTitle();
// Caption of the button that closes it: the dialogs' OK, in the user's language.
QString ErrorScreenOkCaption();

// The error text with message added: on a new line (CR LF) when there is text already.
QString AppendErrorMessage(const QString &current, const QString &message);

// Title of the error screen for Arabic question text.
QString ArabicErrorTitle();
// The explanation of the Arabic error screen; queueName goes in brackets when known.
QString ArabicErrorText(const QString &queueName);

// Where a control of the error screen goes in a window of that width: its place as designed,
// mirrored when the dialogs read right to left.
QRect ErrorScreenRect(const QRect &designed, int windowWidth);
// The alignment of the screen's texts: right-justified when the dialogs read right to left.
TAlignment ErrorScreenAlignment();
// The line under the error text, in plain words: what became of the print job.
QString ErrorScreenAdvice(const std::exception &e, quint8 runMode);

// Seconds the error screen waits for its OK before the run ends as if it was pressed: the
// job's dialog time-out, or DefaultErrorScreenTimeout when the job has none, since a screen
// nobody closes would hold the print job for ever. None where no print job waits (the test
// run and the automation server).
inline constexpr qint32 DefaultErrorScreenTimeout = 60;
std::optional<qint32> ErrorScreenTimeout(quint8 runMode, qint32 dialogTimeout);
