#pragma once

// Edits of animation curves that keep their shape, and conversions between curve forms.
#include "Runtime/Math/AnimationCurve.h"

// Index i of the segment [keys[i], keys[i+1]] containing t, clamped to 0..n−2 (n ≥ 2), using
// the cache's index as a search hint.
template<class T>
int FindIndexForInsert(const AnimationCurveTpl<T>& curve, const typename AnimationCurveTpl<T>::Cache& cache, float t);

// The key that inserted at t into the Hermite segment a–b leaves its values unchanged.
template<class T>
KeyframeTpl<T> SplitSegmentUnweighted(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float t);

// The key that inserted at t into the Bézier segment a–b leaves its values unchanged; outA and
// outB receive a and b with their handle weights adjusted to the two halves.
template<class T>
KeyframeTpl<T> SplitSegmentWeighted(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float t, KeyframeTpl<T>& outA, KeyframeTpl<T>& outB);

// Flips key values into one hemisphere (each compared with the one before, the first with the
// last), then smooths every key's tangents with bias 0.
void EnsureQuaternionContinuity(AnimationCurveTpl<Quaternionf>& curve);

// Fills the empty destination with the source whose weighted segments are replaced by keys
// sampled at sampleRate with linear slopes. Returns whether anything was replaced; with fewer
// than two source keys nothing happens and false is returned. Wrap modes are not copied.
template<class T>
bool ResampleWeightedSegments(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float sampleRate);

// Writes the float curve into component `component` of the vector curve, inserting keys into
// either curve where the other has one so that both shapes survive. A component index outside
// the value type changes nothing.
template<class T>
void MergeComponentCurve(const AnimationCurveTpl<float>& floatCurve, int component, AnimationCurveTpl<T>& vectorCurve, const T& defaultValue);
