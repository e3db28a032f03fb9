// Colours as the framework stores them (0x00BBGGRR or a system colour) and their Qt forms.
#pragma once
#include <QColor>
#include <QtGlobal>

// A colour as the original runtime stores it: 0x00BBGGRR, or a system colour
// (high bit set, low byte = the system colour index) resolved at paint time.
using TColor = qint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clSilver = 0xC0C0C0;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<quint32>(index)); }
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr bool IsSystemColor(TColor color) { return (static_cast<quint32>(color) & 0x80000000u) != 0; }

// The colour to paint with: system colours come from the application palette.
QColor ColorToQColor(TColor color);
// An opaque Qt colour as a plain TColor.
TColor QColorToColor(const QColor& color);
