export function Note({ kind, children }) {
  return <aside className={`note note-${kind}`}>{children}</aside>;
}
