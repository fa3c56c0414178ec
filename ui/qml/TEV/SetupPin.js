.pragma library
// The setup PIN's rules, shared by the gate and the Change PIN page.

// A PIN of 4 to 8 digits that are not all zeros.
function validPin(digits) {
    return digits.length >= 4 && digits.length <= 8 && !/^0+$/.test(digits)
}

function pinNumber(digits) {
    var n = parseInt(digits, 10)
    return isNaN(n) ? 0 : n
}

function lockText(seconds) {
    return qsTranslate("SetupPin", "Too many wrong PINs. Try again in %1 s.").arg(seconds)
}
