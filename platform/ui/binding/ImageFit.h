#pragma once
// How a picture fills the box it is shown in.
enum class TImageFit { Normal, Stretch, ProportionalStretch, Fit, Fill };
