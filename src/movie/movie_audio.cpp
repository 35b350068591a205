// The movie's sound.  Until the mixer offers stream buffers the decoded
// sound of a movie is dropped here; the channels only see these four calls.
#include "movie/movie_internal.h"

MovieAudioStream* OpenMovieAudio(movie::Player*) { return nullptr; }
void SetMovieAudioVolume(MovieAudioStream*, int, int) {}
void PauseMovieAudio(MovieAudioStream*, bool) {}
void CloseMovieAudio(MovieAudioStream*) {}
