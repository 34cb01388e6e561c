// Records of updates as the hosted feed sends them without full replica identity: text values
// longer than 2 KB that the update left unchanged are not in the record at all.

// The change's record without the columns its trigger named as unchanged long values.
export function withoutUnchangedLongValues(change) {
  const record = change.record;
  if (change.type !== 'UPDATE' || !record || !Array.isArray(change.unchanged_long)) return record;
  const partial = { ...record };
  for (const column of change.unchanged_long) delete partial[column];
  return partial;
}
