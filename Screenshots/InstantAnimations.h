#pragma once

// The animations of the scenes end on their first step, so that when a picture is taken never
// decides what it shows: a fade caught half-way, a panel half-slid. Qt's own widgets start
// animations no scene can reach (the search field's clear button fades in with an animation
// that has no parent), so the time of every animation is taken over rather than each one found.

namespace korvane::screenshots {

// Takes over the time of every animation of the application; call once the QApplication exists.
void makeAnimationsInstant();

// Brings every running animation to its end now, one that another's end started too, and puts
// those that never end back at their start; take the picture before events are processed again.
void finishAnimations();

}  // namespace korvane::screenshots
