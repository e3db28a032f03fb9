// The process random source: one engine behind one lock, so every caller draws from a
// single sequence; tests replace it with a function of their own.
#pragma once
#include <cstdint>
#include <functional>

// A replacement returns a value in [0, range); nullptr restores the default.
using RandomFunction = std::function<uint32_t(uint32_t range)>;
void SetRandomSource(RandomFunction source);
uint32_t Random(uint32_t range);            // [0, range); 0 when range is 0
int RandomRange(int from, int to);           // [from, to)
void Randomize();                            // reseeds the default source
