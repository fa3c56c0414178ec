.pragma library
// Reading people from the people model (LudiaModel) for the attendance screen.

// The person of row idx as the transaction keeps it.
function personAt(model, idx) {
    return {
        uid: model.getUid(idx),
        dochid: model.getDochId(idx),
        titul: model.getTitul(idx),
        meno: model.getMeno(idx),
        priezvisko: model.getPriez(idx),
        karta: model.getKartaKod(idx),
        celeMeno: model.getJoinedName(idx)
    }
}

// Position of the person with local id uid in the whole people list; the
// list row is tried first, then the attendance number, then every row.
function fullIndexOf(model, uid, dochid, row) {
    if (model.groupFilter < 0 && model.getUid(row) === uid)
        return row
    var idx = model.indexByDochId(dochid)
    if (idx >= 0 && model.getUid(idx) === uid)
        return idx
    for (var i = 0; model.getUid(i) !== -1; ++i) {
        if (model.getUid(i) === uid)
            return i
    }
    return -1
}
