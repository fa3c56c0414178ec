#!/usr/bin/env bash
# Makes the terminal's sounds: spoken phrases (espeak-ng) in each language of
# the screens, Slovak into ui/sounds/ and English into ui/sounds/en/ under the
# same file names, and short interface tones (sox) into ui/sounds/, all 16-bit
# PCM mono WAV, and writes ui/sounds.qrc listing them. A phrase says what the
# screen says at the same moment, in the screen's language. The generated files are committed, so a build
# needs neither tool; run this only to change the sounds.
#   sudo apt-get install espeak-ng sox
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/ui/sounds"
rate=22050
mkdir -p "$out" "$out/en"
for tool in espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "make-sounds: $tool is missing" >&2; exit 1; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# One phrase: espeak-ng voice | output file | phrase.
say() {
    local voice="$1" file="$2" text="$3"
    espeak-ng -v "$voice" -s 150 -w "$tmp/raw.wav" -- "$text"
    # Trim the silence around the phrase, normalise, fixed format; no dither
    # so that the output is the same on every run.
    sox -D "$tmp/raw.wav" -r "$rate" -c 1 -b 16 -e signed-integer "$file" \
        silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse gain -n -1 pad 0.05 0.1
}

# Spoken sounds: file name (without .wav) | Slovak phrase | English phrase.
speech() {
    local name="$1" sk="$2" en="$3"
    say sk "$out/$name.wav" "$sk"
    say en "$out/en/$name.wav" "$en"
}

# Interface tones: file name | length in seconds | sox synth arguments.
tone() {
    local name="$1" len="$2"; shift 2
    sox -D -n -r "$rate" -c 1 -b 16 -e signed-integer "$out/$name.wav" synth "$len" "$@" \
        fade q 0.005 "$len" 0.02 gain -n -3
}

# Messages and interface sounds.
tone desktop-login 1.2 sine 523.25:783.99
tone desktop-logout 1.2 sine 783.99:523.25
tone bell 1.0 sine 880
tone button-pressed 0.06 sine 1500
tone button-tle-off 0.07 sine 900
tone button-tle-on 0.07 sine 1300
tone button_click 0.05 square 2000
tone keyclick 0.05 sine 2500
tone dialog-error 1.0 square 220
tone dialog-information 0.6 sine 660
tone dialog-question 0.6 sine 550:880
tone dialog-warning 1.0 sine 440
tone message-new-instant 0.4 sine 1046.5
tone message 0.4 sine 784
tone phone-incoming-call 1.5 sine 440 tremolo 20 100
tone phone-outgoing-busy 1.0 sine 425 tremolo 2 100
tone phone-outgoing-calling 1.5 sine 425
tone service-login 1.0 sine 440:880
tone service-logout 1.0 sine 880:440
tone window-slide 0.3 pinknoise
tone camera 0.26 whitenoise

speech 65_prechod "Prechod" "Passage"
speech 66_otvorenie_dveri "Otvorenie dverí" "Door open"
speech 67_nova_sprava "Nová správa" "New message"
speech 68_vymazane "Vymazané" "Deleted"
speech 69_zrusene "Zrušené" "Cancelled"
speech 70_odoslane "Odoslané" "Sent"
speech 71_prilozte_kartu "Priložte kartu" "Use your card"
speech 72_karta_je_uz_registrovana "Karta je už registrovaná" "Card already registered"
speech 73_neregistrovana_karta "Neregistrovaná karta" "Unregistered card"
speech 74_zadajte_osobne_cislo "Zadajte osobné číslo" "Enter your personal number"
speech 75_zvolte_prerusenie "Zvoľte prerušenie" "Select the event"
speech 76_id_zamestnanca_neregistrovane "Í dé zamestnanca neregistrované" "Employee I D not registered"
speech 77_neregistrovane_id "Neregistrované í dé" "Unregistered I D"
speech 78_prilozte_administratorsku_kartu "Priložte administrátorskú kartu" "Use the administrator card"
speech 79_terminal_synchronizovany "Terminál synchronizovaný" "Terminal synchronised"
speech 80_vyrobny_modul "Výrobný modul" "Production module"
speech 81_stravovaci_modul "Stravovací modul" "Catering module"
speech 82_systemovy_restart "Systémový reštart" "System restart"
# The refusals of the attendance screen, in the words of its message.
speech 83_neznama_karta "Neznáma karta" "Unknown card"
speech 84_bez_pristupu "Bez prístupu" "No access"
speech 85_nespravny_pin "Nesprávny pin" "Wrong pin"
speech 86_tvar_nebola_rozpoznana "Tvár nebola rozpoznaná" "Face not recognised"
speech 87_qr_kod_nebol_rozpoznany "Kú er kód nebol rozpoznaný" "Q R code not recognised"

# Event sounds: number | file word | spoken kind | suffix. The kind is said
# by its name as the attendance server gives it (the screen shows it so in
# either language), the direction in the screen's language.
event() {
    local number="$1" word="$2" kind="$3" suffix="$4" sk en
    case "$suffix" in
        prichod) sk="príchod"; en="entry" ;;
        odchod) sk="odchod"; en="leave" ;;
        zaciatok) sk="začiatok"; en="beginning" ;;
        koniec) sk="koniec"; en="end" ;;
        start) sk="štart"; en="start" ;;
        stop) sk="stop"; en="stop" ;;
    esac
    speech "${number}_${word}_${suffix}" "$kind, $sk" "$kind, $en"
}
pair() { event "$1" "$3" "$4" prichod; event "$2" "$3" "$4" odchod; }

pair 01 02 praca "Práca"
pair 03 04 sluzobne "Služobne"
pair 05 06 pracovne "Pracovne"
pair 07 08 sluzobna_cesta "Služobná cesta"
pair 09 10 sukromne "Súkromne"
pair 11 12 lekar "Lekár"
pair 13 14 platene_volno "Platené voľno"
pair 15 16 nahradne_volno "Náhradné voľno"
pair 17 18 studijne_volno "Študijné voľno"
pair 19 20 verejny_zaujem "Verejný záujem"
pair 21 22 paragraf "Paragraf"
pair 23 24 dovolenka "Dovolenka"
pair 25 26 obed "Obed"
pair 27 28 fajcenie "Fajčenie"
pair 29 30 lekar_doprovod "Lekár, doprovod"
pair 31 32 OCR "Ó Č R"
pair 33 34 PN "Pé En"
pair 35 36 skolenie "Školenie"
pair 37 38 doprovod_postihnuta_osoba "Doprovod postihnutej osoby"
pair 39 40 stazene_podmienky "Sťažené podmienky"
event 45 skolenie "Školenie" zaciatok
event 46 skolenie "Školenie" koniec
event 47 skolenie "Školenie" start
event 48 skolenie "Školenie" stop
event 41 stazene_podmienky "Sťažené podmienky" zaciatok
event 43 stazene_podmienky "Sťažené podmienky" koniec
event 42 stazene_podmienky "Sťažené podmienky" start
event 44 stazene_podmienky "Sťažené podmienky" stop
pair 49 50 flexi_tvorba "Flexi tvorba"
event 51 flexi_tvorba "Flexi tvorba" zaciatok
event 57 flexi_tvorba "Flexi tvorba" koniec
event 52 flexi_tvorba "Flexi tvorba" start
event 58 flexi_tvorba "Flexi tvorba" stop
pair 59 60 flexi_cerpanie "Flexi čerpanie"
event 61 flexi_cerpanie "Flexi čerpanie" start
event 63 flexi_cerpanie "Flexi čerpanie" koniec
event 62 flexi_cerpanie "Flexi čerpanie" zaciatok
event 64 flexi_cerpanie "Flexi čerpanie" stop

# The resource file: every sound under ":/sounds/".
{
    echo '<RCC>'
    echo '    <qresource prefix="/">'
    for f in $(cd "$here/ui" && ls sounds/*.wav sounds/en/*.wav | LC_ALL=C sort); do
        echo "        <file>$f</file>"
    done
    echo '    </qresource>'
    echo '</RCC>'
} > "$here/ui/sounds.qrc"

echo "make-sounds: $(ls "$out"/*.wav "$out"/en/*.wav | wc -l) files in $out ($(du -sh "$out" | cut -f1))"
