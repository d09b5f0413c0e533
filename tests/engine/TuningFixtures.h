#pragma once

// Scala files the tuning tests play, as a musician would load them.

namespace tuningfixtures
{

inline const char* const kTwelveToneScl = R"(! 12-tet.scl
12-tone equal temperament
 12
!
 100.0
 200.
 300.0
 400.0
 500.0
 600.0
 700.0
 800.0
 900.0
 1000.0
 1100.0
 2/1
)";

inline const char* const kNineteenEdoScl = R"(! 19-edo.scl
19 equal divisions of the octave
19
!
63.157895
126.315789
189.473684
252.631579
315.789474
378.947368
442.105263
505.263158
568.421053
631.578947
694.736842
757.894737
821.052632
884.210526
947.368421
1010.526316
1073.684211
1136.842105
1200.000000
)";

// Ptolemy's intense diatonic, meant for the white keys (kWhiteKeysKbm).
inline const char* const kJustDiatonicScl = R"(! ptolemy.scl
Ptolemy's intense diatonic
7
9/8
5/4
4/3
3/2
5/3
15/8
2/1
)";

// Seven degrees on the white keys from middle C, A above it at 440 Hz, the
// black keys silent, over the keyboard's range.
inline const char* const kWhiteKeysKbm = R"(! white.kbm
! Map size
12
! First and last MIDI note
0
127
! Middle note
60
! Reference note and frequency
69
440.0
! Octave degree
7
! Mapping
0
x
1
x
2
3
x
4
x
5
x
6
)";

// The just Bohlen-Pierce scale: 13 steps to the tritave, 3/1.
inline const char* const kBohlenPierceScl = R"(! bp.scl
Bohlen-Pierce, just
13
27/25
25/21
9/7
7/5
75/49
5/3
9/5
49/25
15/7
7/3
63/25
25/9
3/1
)";

} // namespace tuningfixtures
