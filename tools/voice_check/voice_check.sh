#!/bin/sh
# Renders the number words and the prompts from the sample store and from espeak-ng (plain,
# and raised then clipped to one bit), and prints how well each of ours matches its own
# reference word, leaving a spectrogram of each word (NAME.png beside NAME.wav) to view side
# by side. Needs sox and espeak-ng; run from anywhere after building (debug preset):
#   tools/voice_check/voice_check.sh [BUILD_DIR] [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/debug}
out=${2:-/tmp/voice_check}
synth=$build/tools/phoneme_synth
check=$build/tools/voice_check
mkdir -p "$out/ours" "$out/espeak" "$out/clipped"

# name, our phoneme string, the English text
numbers="one:Wh-UH-N:one two:T-OO:two three:Th-R-EE:three four:F-OH-R:four
five:F-ah-EE-V:five six:S-IH-K-S:six seven:S-EH-V-EH-N:seven eight:A-EE-T:eight"
prompts="reset:R-EE-S-EH-T:reset voice:V-OH-EE-S:voice on:AH-N:on off:UH-F:off
disk:D-IH-S-K:disk error:EH-R-oh-R:error printer:P-R-IH-N-T-R:printer demo:d-eh-m-m-oh:demo
simulation:s-ih-m-y-oo-l-a-ee-s-ih-n:simulation annunciator:UH-N-UH-N-S-EE-A-EE-T-OH-R:annunciator
important:EH-M-P-OH-R-T-EH-N-T:important please:P-UH-L-EE-Z:please read:R-EE-D:read
legend:L-EH-J-IH-N:legend enter:EH-N-T-R:enter"

render() {
  for entry in $1; do
    name=${entry%%:*}
    rest=${entry#*:}
    phonemes=${rest%%:*}
    text=${rest#*:}
    "$synth" --wav "$out/ours/$name.48k.wav" "$phonemes"
    sox -q -D "$out/ours/$name.48k.wav" -r 16000 "$out/ours/$name.wav"
    espeak-ng -v en-us -w "$out/espeak/$name.raw.wav" "$text"
    sox -q -D "$out/espeak/$name.raw.wav" -r 16000 "$out/espeak/$name.wav"
    sox -q -D "$out/espeak/$name.raw.wav" -r 38000 "$out/clipped/$name.38k.wav"
    "$check" --clip "$out/clipped/$name.38k.wav" "$out/clipped/$name.48k.wav"
    sox -q -D "$out/clipped/$name.48k.wav" -r 16000 "$out/clipped/$name.wav"
    for kind in ours clipped espeak; do
      sox -q "$out/$kind/$name.wav" -n spectrogram -X 600 -y 257 -t "$name $kind" \
        -o "$out/$kind/$name.png"
    done
  done
}

files() {
  for entry in $1; do printf '%s ' "$out/$2/${entry%%:*}.wav"; done
}

render "$numbers"
render "$prompts"
for set in numbers prompts; do
  eval list=\$$set
  echo "== $set: ours against espeak-ng"
  "$check" --match $(files "$list" ours) -- $(files "$list" espeak)
  echo "== $set: ours against espeak-ng clipped"
  "$check" --match $(files "$list" ours) -- $(files "$list" clipped)
  echo "== $set: espeak-ng clipped against espeak-ng (the best one bit can do)"
  "$check" --match $(files "$list" clipped) -- $(files "$list" espeak)
done
echo "== numbers: ours against ours"
"$check" --match $(files "$numbers" ours) -- $(files "$numbers" ours)
