import { computed } from 'vue'
import { useInfiniteQuery } from '@tanstack/vue-query'

// A workspace list read page by page: each answer names the page after it.
// `nextPage` reads that number from an answer (it sits inside `data` for files).
export function usePagedList({ key, fetchPage, enabled = true, nextPage = (answer) => answer?.next_page, rows = (answer) => answer?.data ?? [] }) {
  const query = useInfiniteQuery({
    queryKey: key,
    queryFn: ({ pageParam }) => fetchPage(pageParam),
    initialPageParam: 1,
    getNextPageParam: (answer) => nextPage(answer) ?? undefined,
    staleTime: 30_000,
    enabled,
  })
  const items = computed(() => (query.data.value?.pages ?? []).flatMap((answer) => rows(answer)))
  return {
    query,
    items,
    loaded: computed(() => query.data.value !== undefined),
    failed: computed(() => query.isError.value),
    pending: computed(() => query.data.value === undefined && !query.isError.value),
    error: computed(() => query.error.value),
    hasMore: computed(() => query.hasNextPage.value),
    loadingMore: computed(() => query.isFetchingNextPage.value),
    more: () => query.fetchNextPage(),
    retry: () => query.refetch(),
  }
}
